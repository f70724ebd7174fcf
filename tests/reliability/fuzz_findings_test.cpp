// Inputs the fuzz targets found, kept as plain cases so the gcc build checks
// them on every run.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/records.h"

namespace {

using namespace oh;

std::string settings_text_with_history(const std::string& history) {
    return R"({"auto_scan":false,"scan_interval_minutes":60,"notify_on_change":true,)"
           R"("notify_on_scan_complete":true,"exclude_patterns":[],"hash_algorithm":"sha256",)"
           R"("preserve_event_chain":true,"max_event_history":)" +
           history + "}";
}

// The parsed-value path (the one command arguments take) must read every
// unsigned number the text path reads; 2^63 and above once came out negative.
TEST(FuzzFindings, UnsignedMembersReadTheSameFromTextAndFromValues) {
    struct Case {
        std::string history;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"0", ""},
        {"9223372036854775807", ""},
        {"9223372036854775808", ""},
        {"18446744073709551615", ""},
        {"-1", "invalid value: integer `-1`, expected u64"},
        {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u64"},
        {"1.5", "invalid type: floating point `1.5`, expected u64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.history);
        const std::string text = settings_text_with_history(c.history);
        auto parsed = json::parse_json(text);
        ASSERT_TRUE(parsed.has_value());
        auto from_value = Settings::from_json_value(*parsed);
        auto from_text = Settings::from_json(text);
        if (c.refusal.empty()) {
            ASSERT_TRUE(from_value.has_value()) << from_value.error();
            ASSERT_TRUE(from_text.has_value());
            EXPECT_EQ(from_value->max_event_history, std::stoull(c.history));
            EXPECT_EQ(*from_value, *from_text);
        } else {
            ASSERT_FALSE(from_value.has_value());
            EXPECT_EQ(from_value.error(), c.refusal);
            EXPECT_FALSE(from_text.has_value());
        }
    }
}

}  // namespace
