// The RFC 3339 reader on arbitrary text: a time it accepts is written in the
// shortest exact form, which reads back as the same instant and is itself
// written the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/datetime.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace oh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = DateTime::parse_rfc3339(text);
    if (!parsed) {
        fuzz::require(!parsed.error().empty(), "a failure without text");
        return 0;
    }
    fuzz::require(parsed->nanos < 2'000'000'000u, "nanoseconds beyond a leap second");
    const std::string written = parsed->to_rfc3339();
    auto again = DateTime::parse_rfc3339(written);
    fuzz::require(again.has_value(), "written time does not read back", written);
    fuzz::require(*again == *parsed, "written time reads back as another instant", written);
    fuzz::require(again->to_rfc3339() == written, "writing is not stable", written);
    (void)parsed->to_readable();
    return 0;
}
