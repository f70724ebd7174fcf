// The typed readers from an already parsed value (the path command arguments
// take) against the readers from text, on one description that uses every
// member type: on the same data they accept the same records and refuse with
// the same messages (the text path's placed, the value path's not).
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

// The text path's message without its " at line L column C".
std::string without_place(std::string message) {
    if (auto at = message.rfind(" at line "); at != std::string::npos) message.resize(at);
    return message;
}

// Both paths on the same data: the value, and the value written out as text
// (which holds no repeated key and its keys in the value's byte order). They
// must accept the same records and refuse with the same message.
template <class R>
void compare_paths(const nlohmann::json& value, const json::Record<R>& record) {
    const std::string text = json::to_json_text(value, json::Style::Compact);
    auto from_text = json::record_from_text(text, record);
    auto from_value = json::record_from_value(value, record);
    if (from_text.has_value() != from_value.has_value())
        fuzz::fail("one path accepts what the other refuses",
                   from_text ? from_value.error().display() : from_text.error().display());
    if (from_text) {
        fuzz::require(*from_value == *from_text, "the two paths read different records", text);
        const std::string written = json::record_to_text(record, *from_value, json::Style::Compact);
        auto again = json::record_from_text(written, record);
        fuzz::require(again && *again == *from_value, "a record does not read back", written);
    } else {
        const std::string text_message = without_place(from_text.error().display());
        const std::string value_message = from_value.error().display();
        // An enumeration's object form with a second member: the text path
        // judges the first member before it sees the second, the value path
        // refuses the second member first.
        const bool enum_object_order = value_message == "expected value" &&
                                       (text_message.starts_with("unknown variant `") ||
                                        text_message.ends_with(", expected unit"));
        // An array form with one element too many: the text path stops at that
        // element, the value path counts them all.
        const bool long_array_form = text_message == "trailing characters" &&
                                     value_message.starts_with("invalid length ") &&
                                     value_message.ends_with(", expected fewer elements in array");
        fuzz::require(text_message == value_message || enum_object_order || long_array_form,
                      "the two paths refuse with different messages", text_message + "\n" + value_message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse_json(text);
    if (!value) return 0;
    compare_paths(*value, sample_record);

    // What the text path accepts (it refuses repeated keys), the value path
    // accepts as the same settings.
    auto settings = Settings::from_json_value(*value);
    auto settings_text = Settings::from_json(text);
    if (settings_text) {
        fuzz::require(settings.has_value(), "settings: the value path refuses what the text path accepts");
        fuzz::require(*settings == *settings_text, "settings: the two paths differ");
    }
    if (!settings) fuzz::require(!settings.error().empty(), "settings: a failure without text");
    return 0;
}
