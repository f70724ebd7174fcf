/*
 * Renders the built-in window icon and sorts its pixels. It must be a 256 × 256 RGBA image of
 * 262144 bytes in which every pixel is opaque cyan or opaque navy. The cyan disc must have the
 * tested count and span x 50–205 and y 51–205. The counts fill the image, since 19098 + 46438 =
 * 65536 = 256 × 256, so no other colour may occur.
 */
#include "app/window_icon.h"

#include <gtest/gtest.h>

namespace oh::app {
namespace {

TEST(WindowIcon, IsACyanDiscOnNavyWithTheDescribedCountsAndBounds) {
    const shell::WindowIcon icon = make_window_icon();
    ASSERT_EQ(icon.width, 256);
    ASSERT_EQ(icon.height, 256);
    ASSERT_EQ(icon.rgba.size(), 262144u);
    size_t cyan = 0, navy = 0, other = 0;
    int min_x = 256, max_x = -1, min_y = 256, max_y = -1;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const unsigned char* p = &icon.rgba[(static_cast<size_t>(y) * 256 + x) * 4];
            if (p[0] == 0 && p[1] == 255 && p[2] == 255 && p[3] == 255) {
                ++cyan;
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            } else if (p[0] == 0 && p[1] == 0 && p[2] == 128 && p[3] == 255) {
                ++navy;
            } else {
                ++other;
            }
        }
    EXPECT_EQ(cyan, 19098u);
    EXPECT_EQ(navy, 46438u);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(min_x, 50);
    EXPECT_EQ(max_x, 205);
    EXPECT_EQ(min_y, 51);
    EXPECT_EQ(max_y, 205);
}

}  // namespace
}  // namespace oh::app
