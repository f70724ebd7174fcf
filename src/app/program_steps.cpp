/*
 * Implements the start-up steps that run_startup calls in order: start_state loads the shared
 * state, set_up_framework wires four plug-ins, the managed state and the dispatcher with its real
 * ports into builder_, build_configuration fills context_, build_application consumes it into
 * application_, and run_event_loop runs that application. Each step reads members an earlier step
 * set, so each expects the earlier ones to have succeeded.
 */
#include "app/program_steps.h"

#include <string_view>

#include "app/generated_context.h"
#include "app/window_commands.h"
#include "commands/app_data_folder.h"
#include "commands/curl_http_client.h"
#include "commands/shared_state.h"
#include "commands/startup_state.h"
#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/shell_plugin.h"

namespace oh::app {

namespace {

// The command layer's dialog port, answered by the dialog plug-in.
class PluginDialogs final : public Dialogs {
public:
    // Holds only a reference to the plug-in's dialogs, so that object must outlive this adapter;
    // each call copies the views into the strings the plug-in takes.
    explicit PluginDialogs(shell::FileDialogs& dialogs) : dialogs_(dialogs) {}
    std::optional<std::string> pick_folder(std::string_view title) override {
        return dialogs_.pick_folder(std::string(title));
    }
    std::optional<std::string> save_file(std::string_view title, std::string_view default_name) override {
        return dialogs_.save_file(std::string(title), std::string(default_name));
    }

private:
    shell::FileDialogs& dialogs_;
};

}  // namespace

ProgramOptions ProgramOptions::from_arguments(int argc, char** argv) {
    ProgramOptions options;
    // Starts at 1 to skip the program name; only the exact text --automation counts, other
    // arguments are ignored and a repeated flag changes nothing.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") options.automation = true;
    return options;
}

// The real ports the dispatcher is given; ProgramSteps owns them through adapters_.
struct ProgramSteps::Adapters {
    explicit Adapters(shell::FileDialogs& file_dialogs) : dialogs(file_dialogs) {}
    PluginDialogs dialogs;
    CurlHttpClient http;
    UserAppDataFolder app_data;
};

ProgramSteps::ProgramSteps(ProgramOptions options) : options_(options) {}

ProgramSteps::~ProgramSteps() = default;

bool ProgramSteps::start_state(std::ostream& diagnostics) {
    auto started = start_app_state(diagnostics, clock_);
    if (!started) return false;
    state_ = std::move(*started);
    return true;
}

void ProgramSteps::set_up_framework() {
    auto dialog_plugin = std::make_unique<shell::DialogPlugin>(options_.automation);
    // The adapters take the plug-in's dialogs before the plug-in is moved into the builder, since
    // dialog_plugin is empty after the move.
    adapters_ = std::make_unique<Adapters>(*dialog_plugin);
    builder_.plugin(std::move(dialog_plugin))
        .plugin(std::make_unique<shell::FsPlugin>())
        .plugin(std::make_unique<shell::NotificationPlugin>())
        .plugin(std::make_unique<shell::ShellPlugin>());
    // state_ comes from start_state, so this step must follow a successful start_state.
    builder_.manage(state_);
    dispatcher_ = std::make_unique<Dispatcher>(
        state_, Ports{adapters_->dialogs, adapters_->http, clock_, adapters_->app_data});
    builder_.invoke_handler(window_command_hook(*dispatcher_));
}

std::expected<void, std::string> ProgramSteps::build_configuration() {
    auto context = generated_context();
    if (!context) return std::unexpected(context.error());
    context_ = std::move(*context);
    return {};
}

std::expected<void, shell::FrameworkError> ProgramSteps::build_application() {
    // The dev server address stays empty unless the build defines OH_DEV_SERVER_BUILD.
    shell::RunOptions run_options{options_.automation, {}};
#ifdef OH_DEV_SERVER_BUILD
    run_options.dev_server_url = context_->config.dev_url;
#endif
    // Moves the context that build_configuration stored; without that step context_ is empty.
    auto built = builder_.build(std::move(*context_), run_options);
    if (!built) return std::unexpected(built.error());
    application_ = std::move(*built);
    return {};
}

// Needs application_ from a successful build_application.
std::expected<void, shell::FrameworkError> ProgramSteps::run_event_loop() { return application_->run(); }

}  // namespace oh::app
