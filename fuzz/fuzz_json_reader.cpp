// The JSON reader on arbitrary bytes: it either fails with a placed text or gives
// a value that our writer writes back in both styles to text that reads again as
// the same value. The pull reader's skipping path (ignore_value) accepts what
// the building path accepts, and refuses the same but for what only building
// checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace oh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    auto parsed = json::parse_json(text);

    json::JsonReader skipper(text);
    auto skipped = skipper.ignore_value();
    if (skipped) skipped = skipper.end_of_text();
    // Skipping limits no depth, converts no number and decodes no \u escape
    // beyond its four hex digits; building does all three. Only those refusals
    // may be missing from the skipping path.
    if (skipped && !parsed) {
        const std::string refused = parsed.error().display();
        fuzz::require(refused.find("recursion limit") != std::string::npos ||
                          refused.find("number out of range") != std::string::npos ||
                          refused.find("invalid unicode code point") != std::string::npos ||
                          refused.find("lone leading surrogate") != std::string::npos,
                      "ignore_value accepts what parse_json refuses", refused);
    }
    if (parsed && !skipped) fuzz::fail("parse_json accepts what ignore_value refuses", skipped.error().display());

    if (!parsed) {
        fuzz::require(!parsed.error().display().empty(), "a failure without text");
        return 0;
    }
    for (auto style : {json::Style::Compact, json::Style::Pretty}) {
        const std::string written = json::to_json_text(*parsed, style);
        auto again = json::parse_json(written);
        fuzz::require(again.has_value(), "written JSON does not read back", written);
        fuzz::require(*again == *parsed, "written JSON reads back as another value", written);
        fuzz::require(json::to_json_text(*again, style) == written, "writing is not stable", written);
    }
    return 0;
}
