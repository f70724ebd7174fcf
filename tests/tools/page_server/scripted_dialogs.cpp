/*
 * Dialogs answered by the test: each call records what was asked and returns the answer last set,
 * all under one mutex so the test thread and the server's threads can share it.
 */
#include "scripted_dialogs.h"

namespace oh::test {

std::optional<std::string> ScriptedDialogs::pick_folder(std::string_view title) {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(title);
    return folder_;
}

std::optional<std::string> ScriptedDialogs::save_file(std::string_view title, std::string_view default_name) {
    std::lock_guard lock(mutex_);
    // Recorded as "title | default name".
    asked_.push_back(std::string(title) + " | " + std::string(default_name));
    return save_path_;
}

void ScriptedDialogs::set_folder(std::optional<std::string> folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
}

void ScriptedDialogs::set_save_path(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    save_path_ = std::move(path);
}

std::vector<std::string> ScriptedDialogs::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

}  // namespace oh::test
