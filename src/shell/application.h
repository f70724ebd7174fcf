// The application: plug-ins, managed state and the dispatch hook are set on a
// Builder; build() checks the plug-in settings against the configuration and
// opens the display; run() creates the configured window with its page as the
// event loop starts and returns when the window has been closed.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/framework_error.h"
#include "shell/grants.h"
#include "shell/plugins/plugin.h"
#include "shell/state_store.h"

namespace oh::shell {

// The page's origin: every asset and the window's address live under it.
inline constexpr std::string_view page_scheme = "halvek";
inline constexpr std::string_view page_origin = "halvek://localhost/";

struct RunOptions {
    // Let WebDriver drive the window (WebKit automation). Off for every normal start.
    bool automation = false;
    // Development builds only: load the page from this loopback server instead of
    // the asset table. Empty for the packaged program, which never contacts it.
    std::string dev_server_url;
};

class Application;

class Builder {
public:
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        state_.manage(std::move(value));
        return *this;
    }
    Builder& invoke_handler(DispatchHook hook);

    // Gives each plug-in its settings entry, in registration order; the first
    // entry a plug-in refuses fails the build.
    std::expected<std::unique_ptr<Application>, FrameworkError> build(Context context, RunOptions options);

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    StateStore state_;
    DispatchHook dispatch_;
};

// Checks every plug-in's entry (null when the configuration has none).
std::expected<void, FrameworkError> configure_plugins(const std::vector<std::unique_ptr<Plugin>>& plugins,
                                                      const nlohmann::json& entries);

class Application {
public:
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the event loop; an error when the window could not be created.
    std::expected<void, FrameworkError> run();

    const StateStore& state() const;
    // The per-user application-data folder named after the identifier.
    std::string app_data_dir() const;

    struct Impl;

private:
    friend class Builder;
    explicit Application(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Without automation nothing may open WebKit's remote inspector: call before
// anything of WebKit is created.
void drop_inspector_variables();

}  // namespace oh::shell
