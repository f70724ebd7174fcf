// Inside the application: what the window, the page's scheme and the bridge
// share. Only the shell's own sources include this.
#pragma once

#include <optional>

#include <webkit2/webkit2.h>

#include "shell/application.h"

namespace oh::shell {

struct Application::Impl {
    Context context;
    RunOptions options;
    std::vector<std::unique_ptr<Plugin>> plugins;
    StateStore state;
    DispatchHook dispatch;
    std::string origin;  // where the page lives: our scheme, or the development server

    bool is_page_uri(const char* uri) const { return uri != nullptr && std::string_view(uri).starts_with(origin); }

    WebKitWebContext* web_context = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    std::optional<FrameworkError> setup_error;
};

// Creates the window of `config` with its web view and loads the page.
std::expected<void, FrameworkError> create_window(Application::Impl& app, const WindowConfig& config);

// The page's scheme: answers from the asset table.
void serve_page_request(WebKitURISchemeRequest* request, gpointer app);

// The bridge's message handler: decodes the call and routes it.
gboolean receive_bridge_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer app);

}  // namespace oh::shell
