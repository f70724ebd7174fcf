// The dialog plug-in: a folder picker and a save dialog for the application's
// own commands. A command calls them on its worker thread; the dialog runs on
// the main thread and the worker waits until the user answers. In test mode the
// answers come from OSTRIVAN_TEST_FOLDER and OSTRIVAN_TEST_SAVE_PATH (unset
// means cancelled) and no dialog opens.
#pragma once

#include <optional>
#include <string>

#include "shell/plugins/plugin.h"

namespace oh::shell {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path as UTF-8 (undecodable bytes become U+FFFD), or none when cancelled.
    virtual std::optional<std::string> pick_folder(const std::string& title) = 0;
    virtual std::optional<std::string> save_file(const std::string& title, const std::string& default_name) = 0;
};

class DialogPlugin final : public Plugin, public FileDialogs {
public:
    explicit DialogPlugin(bool test_answers = false) : test_answers_(test_answers) {}

    std::string_view name() const override { return "dialog"; }
    std::expected<void, std::string> accept_settings(const nlohmann::json& entry) override {
        return accept_no_settings(entry);
    }
    static std::string script();

    // The window the dialogs belong to (a GtkWindow*); set by the application.
    void set_parent_window(void* window) { parent_ = window; }

    std::optional<std::string> pick_folder(const std::string& title) override;
    std::optional<std::string> save_file(const std::string& title, const std::string& default_name) override;

private:
    std::optional<std::string> run_chooser(bool save, const std::string& title, const std::string& default_name);

    bool test_answers_;
    void* parent_ = nullptr;
};

}  // namespace oh::shell
