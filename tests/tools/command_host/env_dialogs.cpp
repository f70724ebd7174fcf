/*
 * Test-host dialogs: each call first writes one JSON line to standard error naming the dialog
 * kind, its title and its default name. It then returns the value of an environment variable, or
 * none when that variable is unset.
 */
#include "env_dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "core/json/writer.h"

namespace oh {

namespace {

// A null default_name is written as JSON null, so a folder picker's line reads "default_name":
// null.
void report_dialog(std::string_view kind, std::string_view title, const std::string_view* default_name) {
    std::string line = "{\"dialog\": ";
    json::append_json_string(line, kind);
    line += ", \"title\": ";
    json::append_json_string(line, title);
    line += ", \"default_name\": ";
    if (default_name)
        json::append_json_string(line, *default_name);
    else
        line += "null";
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Flushed at once so that a process watching standard error sees each dialog line as soon as
    // it is written.
    std::fflush(stderr);
}

std::optional<std::string> answer_from(const char* variable) {
    // A variable that is set but empty yields an empty string, not none.
    const char* value = std::getenv(variable);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> EnvironmentDialogs::pick_folder(std::string_view title) {
    report_dialog("folder", title, nullptr);
    return answer_from("OSTRIVAN_TEST_FOLDER");
}

std::optional<std::string> EnvironmentDialogs::save_file(std::string_view title, std::string_view default_name) {
    report_dialog("save", title, &default_name);
    return answer_from("OSTRIVAN_TEST_SAVE_PATH");
}

}  // namespace oh
