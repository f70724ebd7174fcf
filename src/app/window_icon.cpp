#include "app/window_icon.h"

namespace oh::app {

namespace {

constexpr unsigned char navy[4] = {0, 0, 128, 255};
constexpr unsigned char cyan[4] = {0, 255, 255, 255};

// The disc spans columns 50-205 and rows 51-205 with exactly 19,098 pixels. A
// circle round (127.5, 128) of radius 78 gives those bounds with two pixels too
// many; the two that go back to navy sit symmetrically on the top row.
bool in_disc(int x, int y) {
    if (y == 51 && (x == 116 || x == 139)) return false;
    const double dx = x - 127.5, dy = y - 128.0;
    return dx * dx + dy * dy < 78.0 * 78.0;
}

}  // namespace

shell::WindowIcon make_window_icon() {
    shell::WindowIcon icon;
    icon.width = window_icon_size;
    icon.height = window_icon_size;
    icon.rgba.reserve(static_cast<size_t>(window_icon_size) * window_icon_size * 4);
    for (int y = 0; y < window_icon_size; ++y)
        for (int x = 0; x < window_icon_size; ++x) {
            const unsigned char* colour = in_disc(x, y) ? cyan : navy;
            icon.rgba.insert(icon.rgba.end(), colour, colour + 4);
        }
    return icon;
}

}  // namespace oh::app
