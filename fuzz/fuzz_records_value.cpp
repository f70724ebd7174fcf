// The typed readers from an already parsed value (the path command arguments
// take) against the readers from text, on one description that uses every
// member type. The value path sees the text's last value for a repeated key
// where the text path refuses the repetition, so the comparison runs one way:
// what the text path accepts, the value path accepts as the same record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/json/typed.h"
#include "core/records.h"
#include "fuzz_support.h"

namespace {

using namespace oh;

struct Sample {
    bool flag = false;
    uint32_t small = 0;
    uint64_t large = 0;
    std::string name;
    DateTime when;
    nlohmann::json free;
    std::vector<std::string> names;
    std::optional<DateTime> maybe_when;
    std::optional<std::vector<uint64_t>> maybe_numbers;
    FileStatus status = FileStatus::Unknown;

    friend bool operator==(const Sample&, const Sample&) = default;
};

constexpr std::array<FileStatus, 5> file_statuses = {FileStatus::Verified, FileStatus::Modified, FileStatus::New,
                                                     FileStatus::Deleted, FileStatus::Unknown};

constexpr json::Field sample_fields[] = {
    json::field<&Sample::flag, json::Bool>("flag"),
    json::field<&Sample::small, json::U32>("small"),
    json::field<&Sample::large, json::U64>("large"),
    json::field<&Sample::name, json::String>("name"),
    json::field<&Sample::when, json::Time>("when"),
    json::field<&Sample::free, json::Free>("free"),
    json::field<&Sample::names, json::StringList>("names"),
    json::field<&Sample::maybe_when, json::Optional<json::Time>>("maybe_when"),
    json::field<&Sample::maybe_numbers, json::Optional<json::List<json::U64>>>("maybe_numbers"),
    json::field<&Sample::status, json::Enum<FileStatus, file_statuses>>("status"),
};
constexpr json::Record<Sample> sample_record{"struct Sample", sample_fields};

template <class R>
void compare_paths(std::string_view text, const nlohmann::json& value, const json::Record<R>& record) {
    auto from_text = json::record_from_text(text, record);
    auto from_value = json::record_from_value(value, record);
    if (from_text) {
        fuzz::require(from_value.has_value(), "the value path refuses what the text path accepts",
                      from_value ? "" : from_value.error().display());
        fuzz::require(*from_value == *from_text, "the two paths read different records");
        const std::string written = json::record_to_text(record, *from_value, json::Style::Compact);
        auto again = json::record_from_text(written, record);
        fuzz::require(again && *again == *from_value, "a record does not read back", written);
    } else if (from_value) {
        // The text path may refuse what the value path cannot see: a repeated
        // key, or nesting beyond the reader's depth.
        const std::string refused = from_text.error().display();
        fuzz::require(refused.find("duplicate field") != std::string::npos ||
                          refused.find("recursion limit") != std::string::npos,
                      "the text path refuses what the value path accepts", refused);
    } else {
        fuzz::require(!from_value.error().display().empty(), "a failure without text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse_json(text);
    if (!value) return 0;
    compare_paths(text, *value, sample_record);

    auto settings = Settings::from_json_value(*value);
    auto settings_text = Settings::from_json(text);
    if (settings_text) {
        fuzz::require(settings.has_value(), "settings: the value path refuses what the text path accepts");
        fuzz::require(*settings == *settings_text, "settings: the two paths differ");
    }
    if (!settings) fuzz::require(!settings.error().empty(), "settings: a failure without text");
    return 0;
}
