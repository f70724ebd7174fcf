// Dialog answers set by the test through the server instead of by a person:
// the folder the picker returns and the path the save dialog returns, each
// "cancelled" until set. The titles asked for are remembered for checks.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/ports.h"

namespace oh::test {

class ScriptedDialogs final : public Dialogs {
public:
    std::optional<std::string> pick_folder(std::string_view title) override;
    std::optional<std::string> save_file(std::string_view title, std::string_view default_name) override;

    void set_folder(std::optional<std::string> folder);
    void set_save_path(std::optional<std::string> path);
    std::vector<std::string> asked() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> folder_;
    std::optional<std::string> save_path_;
    std::vector<std::string> asked_;
};

}  // namespace oh::test
