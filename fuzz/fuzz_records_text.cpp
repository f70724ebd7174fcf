// The typed readers of the data files from JSON text: settings.json,
// protected_paths.json, a manifest and event_chain.json. Whatever they accept
// is written back pretty, as in the data files, and reads again as the same
// records; whatever they refuse is refused with a placed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/events/chain_event.h"
#include "core/records.h"
#include "fuzz_support.h"

namespace {

using namespace oh;

template <class Read, class Write>
void round_trip(std::string_view text, std::string_view kind, Read read, Write write) {
    auto first = read(text);
    if (!first) {
        fuzz::require(first.error().display().find(" at line ") != std::string::npos,
                      "a failure from text without its place", first.error().display());
        return;
    }
    const std::string written = write(*first);
    auto again = read(written);
    fuzz::require(again.has_value(), kind, written);
    fuzz::require(*again == *first, kind, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip(text, "settings do not read back", Settings::from_json,
               [](const Settings& value) { return value.to_json_pretty(); });
    round_trip(text, "protected paths do not read back", ProtectedPath::list_from_json,
               ProtectedPath::list_to_json_pretty);
    round_trip(text, "manifest does not read back", FileEntry::list_from_json, FileEntry::list_to_json_pretty);
    round_trip(text, "chain events do not read back", chain_events_from_json, chain_events_to_json_pretty);
    return 0;
}
