// The one window: a GtkWindow holding the web view, its icon and size limits,
// the navigation guard, and (with automation only) the hooks WebDriver needs.
#include <gtk/gtk.h>

#include "shell/application_impl.h"
#include "shell/bridge.h"

namespace oh::shell {

namespace {

// The page must never be replaced: a dropped file navigates to file://, a link to
// the web. Only our own origin may be loaded, in any frame; new windows never open.
gboolean guard_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& app = *static_cast<const Application::Impl*>(data);
    // New-window requests are dropped here, and refuse_new_view returns null for the create
    // signal, so no second view ever appears.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (!app.is_page_uri(webkit_uri_request_get_uri(request))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;  // everything else: WebKit's default
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page's window.close() destroys the GTK window, and through end_loop that ends the main loop.
void close_window(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void end_loop(GtkWidget*, gpointer) { gtk_main_quit(); }

// Each automation session is handed the one existing view instead of a new one.
WebKitWebView* automation_view(WebKitAutomationSession*, gpointer app) {
    return static_cast<Application::Impl*>(app)->view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& app = *static_cast<Application::Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app.context.config.product_name.c_str());
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session asks for its view through this signal; app is passed so that automation_view can
    // return app.view.
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), data);
}

void apply_icon(GtkWindow* window, const WindowIcon& icon) {
    // The buffer must hold exactly width × height × 4 bytes, so 16×16 needs 1024. Any other
    // length, or a non-positive size, leaves the window without an icon.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height) * 4)
        return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // Rows are packed without padding, so the stride is width × 4. The pixbuf keeps its own
    // reference to the bytes, so both local references are released below.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

WebKitUserContentManager* new_content_manager(Application::Impl& app) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Without the global bridge, no script or message handler is installed, so the page has no way
    // to call any command.
    if (app.context.config.with_global_bridge) {
        // Only our own pages get the bridge.
        const std::string allowed = user_script_pattern(app.origin);
        const char* allow_list[] = {allowed.c_str(), nullptr};
        for (const std::string& script : app.context.page_scripts) {
            // Scripts run in the top frame only, before the page's own scripts, and only on URLs
            // matching the origin pattern. The bridge script comes first, so the plug-in scripts
            // find the global they attach to.
            WebKitUserScript* user_script =
                webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
            webkit_user_content_manager_add_script(manager, user_script);
            webkit_user_script_unref(user_script);
        }
        // Detailed with the handler name, the signal fires only for messages posted to the bridge
        // handler and passes app to receive_bridge_message.
        const std::string signal = "script-message-with-reply-received::" + std::string(bridge_handler_name);
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(receive_bridge_message), &app);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, std::string(bridge_handler_name).c_str(), nullptr);
    }
    return manager;
}

// A driven window is a test run: every http(s) request goes to a loopback port
// where nothing listens, so nothing a test makes the page do can leave the
// machine.
void keep_off_the_network(WebKitWebContext* context) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
}

WebKitWebContext* new_web_context(Application::Impl& app) {
    WebKitWebContext* context = webkit_web_context_new();
    const std::string scheme(page_scheme);
    // app is handed over with no destroy notify, so it must outlive the context for the scheme
    // handler to stay valid.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page_request, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Registered as secure, the scheme's pages count as a secure context; registered as
    // CORS-enabled, requests to it are governed by CORS like http.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // Only automation runs allow WebDriver sessions, hand them the existing view and send network
    // traffic to the dead proxy.
    if (app.options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started), &app);
        keep_off_the_network(context);
    }
    return context;
}

}  // namespace

std::expected<void, FrameworkError> create_window(Application::Impl& app, const WindowConfig& config) {
    // Nothing is created on failure; for example, width 0 returns a Setup error that names the
    // window's label.
    if (config.url.empty() || config.width <= 0 || config.height <= 0)
        return std::unexpected(FrameworkError{"Setup", "window `" + config.label + "` has no page address or size"});

    // The context must exist first, because the view is bound to it at construction and its scheme
    // handler must be ready before the first load.
    app.web_context = new_web_context(app);
    WebKitUserContentManager* content = new_content_manager(app);
    app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            app.options.automation ? TRUE : FALSE, nullptr));
    // The view holds its own reference to the content manager, so the creation reference is
    // dropped here.
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(app.view);
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Under test the page's console (and CSP violations) shows on standard error.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, app.options.automation);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(window);
    app.window = window;
    gtk_window_set_title(gtk_window, config.title.c_str());
    gtk_window_set_default_size(gtk_window, config.width, config.height);
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = config.min_width;
        geometry.min_height = config.min_height;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(gtk_window, config.resizable);
    gtk_window_set_decorated(gtk_window, config.decorations);
    gtk_window_set_deletable(gtk_window, config.closable);
    gtk_window_set_keep_above(gtk_window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
    gtk_window_set_focus_on_map(gtk_window, config.focus);
    apply_icon(gtk_window, app.context.icon);

    g_signal_connect(app.view, "decide-policy", G_CALLBACK(guard_navigation), &app);
    g_signal_connect(app.view, "create", G_CALLBACK(refuse_new_view), nullptr);
    g_signal_connect(app.view, "close", G_CALLBACK(close_window), window);
    // Destroying the window, whether by the user or by the page's close request, quits gtk_main.
    g_signal_connect(window, "destroy", G_CALLBACK(end_loop), nullptr);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(app.view));
    if (config.maximized) gtk_window_maximize(gtk_window);
    if (config.fullscreen) gtk_window_fullscreen(gtk_window);
    // A window that is not visible still gets its view and loads its page; it is only not shown.
    if (config.visible) gtk_widget_show_all(window);

    // config.url is appended to app.origin, so it names a page on the app's own scheme. This load
    // also passes through guard_navigation.
    const std::string address = app.origin + config.url;
    webkit_web_view_load_uri(app.view, address.c_str());
    return {};
}

}  // namespace oh::shell
