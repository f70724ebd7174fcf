/*
 * Collects plug-ins, managed state and the dispatch hook on a Builder. build checks each plug-in's
 * settings entry, requires at least one configured window, names the program after the
 * configuration and initialises GTK before moving everything into an Application::Impl. run queues
 * window creation as an idle callback, so it happens once gtk_main is looping. After the loop
 * ends, run reports any error that callback stored.
 */
#include "shell/application.h"

#include <gtk/gtk.h>

#include "shell/application_impl.h"
#include "shell/main_thread.h"
#include "shell/plugins/dialog_plugin.h"

namespace oh::shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

// A later call replaces the hook set earlier.
Builder& Builder::invoke_handler(DispatchHook hook) {
    dispatch_ = std::move(hook);
    return *this;
}

std::expected<void, FrameworkError> configure_plugins(const std::vector<std::unique_ptr<Plugin>>& plugins,
                                                      const nlohmann::json& entries) {
    for (const auto& plugin : plugins) {
        const std::string name(plugin->name());
        // A missing or non-object plugins member, or no entry under the plug-in's name, hands the
        // plug-in a null JSON value.
        const nlohmann::json entry = entries.is_object() && entries.contains(name) ? entries.at(name) : nlohmann::json();
        // The loop stops at the first refusal, so later plug-ins are never given their entries.
        if (auto accepted = plugin->accept_settings(entry); !accepted)
            return std::unexpected(FrameworkError{"PluginInitialization",
                                                  "failed to initialize plugin `" + name + "`: " + accepted.error()});
    }
    return {};
}

std::expected<std::unique_ptr<Application>, FrameworkError> Builder::build(Context context, RunOptions options) {
    // Settings are checked before the window list and before GTK opens the display, so a refused
    // entry fails without touching the display.
    if (auto configured = configure_plugins(plugins_, context.config.plugins); !configured)
        return std::unexpected(configured.error());
    if (context.config.windows.empty())
        return std::unexpected(FrameworkError{"Setup", "the configuration describes no window"});

    remember_main_thread();
    // WebKit keeps its data under folders named after the program; name them after
    // the identifier like the application-data folder.
    g_set_prgname(context.config.identifier.c_str());
    g_set_application_name(context.config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected(FrameworkError{"Setup", "cannot open the display (is DISPLAY set?)"});

    auto impl = std::make_unique<Application::Impl>();
    impl->context = std::move(context);
    impl->options = options;
    impl->plugins = std::move(plugins_);
    impl->state = std::move(state_);
    impl->dispatch = std::move(dispatch_);
    impl->origin = std::string(page_origin);
    if (!options.dev_server_url.empty()) {
        impl->origin = options.dev_server_url;
        if (!impl->origin.ends_with('/')) impl->origin += '/';
    }
    // The constructor is private and reachable only by its friend Builder, so std::make_unique
    // cannot call it.
    return std::unique_ptr<Application>(new Application(std::move(impl)));
}

Application::Application(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Application::~Application() = default;

const StateStore& Application::state() const { return impl_->state; }

std::string Application::app_data_dir() const {
    // g_build_filename returns a newly allocated string, freed once copied.
    gchar* path = g_build_filename(g_get_user_data_dir(), impl_->context.config.identifier.c_str(), nullptr);
    std::string out(path);
    g_free(path);
    return out;
}

namespace {

gboolean create_windows(gpointer data) {
    auto& app = *static_cast<Application::Impl*>(data);
    for (const WindowConfig& window : app.context.config.windows) {
        // Only the first configuration with create set gets a window here; when none has it set,
        // no window is created.
        if (!window.create) continue;
        if (auto created = create_window(app, window); !created) {
            // The stored error is what run returns once gtk_main_quit ends the loop.
            app.setup_error = created.error();
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        break;  // one window: the framework hosts one page
    }
    for (const auto& plugin : app.plugins)
        if (auto* dialogs = dynamic_cast<DialogPlugin*>(plugin.get())) dialogs->set_parent_window(app.window);
    return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, FrameworkError> Application::run() {
    // The callback receives the raw Impl pointer, which stays valid because run blocks in gtk_main
    // until the loop ends.
    g_idle_add(create_windows, impl_.get());
    gtk_main();
    if (impl_->setup_error) return std::unexpected(*impl_->setup_error);
    return {};
}

void drop_inspector_variables() {
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_PIPE");
}

}  // namespace oh::shell
