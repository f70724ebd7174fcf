// The page's two doors into the native side: its scheme (assets from the table)
// and the bridge's script message handler (command calls).
#include <string.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "shell/application_impl.h"
#include "shell/asset_request.h"
#include "shell/bridge.h"
#include "shell/main_thread.h"

namespace oh::shell {

namespace {

void finish(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view content_type,
            const std::optional<std::string>& policy) {
    const gsize length = body.size();
    GBytes* bytes = g_bytes_new(body.data(), length);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    // The content type must travel in the headers: once headers are set, WebKit
    // ignores webkit_uri_scheme_response_set_content_type().
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", std::string(content_type).c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    if (policy) soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// One page call's way back: the reply object and the script context it belongs to.
// Answered at most once, always on the main thread; released there too.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered{false};

    PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {
        webkit_script_message_reply_ref(reply);
        g_object_ref(context);
    }
    ~PendingReply() {
        WebKitScriptMessageReply* r = reply;
        JSCContext* c = context;
        post_to_main([r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }
};

Responder responder_for(std::shared_ptr<PendingReply> pending, std::string command) {
    return [pending = std::move(pending), command = std::move(command)](CommandReply answer) {
        if (pending->answered.exchange(true)) {
            std::fprintf(stderr, "Second answer to command %s dropped\n", command.c_str());
            return;
        }
        post_to_main([pending, answer = std::move(answer)] {
            if (answer.ok) {
                // The reply travels as JSON text; the bridge script parses it.
                JSCValue* value = jsc_value_new_string(pending->context, answer.text.c_str());
                webkit_script_message_reply_return_value(pending->reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(pending->reply, answer.text.c_str());
            }
        });
    };
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> out;
    if (jsc_value_is_string(value)) {
        // Taken as bytes, so a NUL inside the text stays part of it instead of
        // cutting it short ("get_settings\0x" must not run get_settings).
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        // Taken as our own buffer, so it can be wiped: the arguments may hold a password.
        auto* data = static_cast<char*>(g_bytes_unref_to_data(bytes, &size));
        out = std::string(data ? data : "", size);
        if (data) {
            explicit_bzero(data, size);
            g_free(data);
        }
    }
    g_object_unref(value);
    return out;
}

// No command takes a byte payload: it only matters that one was sent. Past this
// size its contents are not even read, so a page cannot make the main thread
// walk a huge array.
constexpr int kMaxBridgeBytes = 1 << 20;

std::optional<std::vector<unsigned char>> bytes_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::vector<unsigned char>> out;
    if (jsc_value_is_array(value)) {
        JSCValue* length = jsc_value_object_get_property(value, "length");
        const int count = jsc_value_to_int32(length);
        g_object_unref(length);
        std::vector<unsigned char> bytes;
        for (int i = 0; count <= kMaxBridgeBytes && i < count; ++i) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
            bytes.push_back(static_cast<unsigned char>(jsc_value_to_int32(item)));
            g_object_unref(item);
        }
        out = std::move(bytes);
    }
    g_object_unref(value);
    return out;
}

}  // namespace

void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& app = *static_cast<Application::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<AssetAnswer> answer =
        answer_request(app.context.assets, app.context.config.csp, path ? std::string_view(path) : "/");
    if (!answer) {
        finish(request, 404, "Not Found", "text/plain; charset=utf-8", std::nullopt);
        return;
    }
    finish(request, 200, std::move(answer->content), answer->content_type, answer->content_security_policy);
}

namespace {

void take_bridge_message(Application::Impl& app, JSCValue* message, WebKitScriptMessageReply* reply,
                         Responder& respond) {
    // Only our own page may call commands: the navigation guard keeps it the only
    // page, and this makes sure of it.
    const char* uri = app.view ? webkit_web_view_get_uri(app.view) : nullptr;
    if (!app.is_page_uri(uri)) {
        webkit_script_message_reply_return_error_message(reply, "Command calls are accepted from the app's page only");
        return;
    }
    if (!jsc_value_is_object(message)) {
        webkit_script_message_reply_return_error_message(reply, "invalid bridge message");
        return;
    }
    std::optional<std::string> cmd = string_property(message, "cmd");
    if (!cmd) {
        webkit_script_message_reply_return_error_message(reply, "invalid bridge message: no command name");
        return;
    }
    BridgeMessage decoded{*cmd, string_property(message, "args"), bytes_property(message, "bytes")};
    CommandCall call = decode_bridge_message(std::move(decoded));
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    call.respond = respond = responder_for(std::move(pending), call.name);
    route_command(app.context.config.grants, app.dispatch, std::move(call));
}

}  // namespace

gboolean receive_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer data) {
    auto& app = *static_cast<Application::Impl*>(data);
    Responder respond;
    try {
        take_bridge_message(app, message, reply, respond);
    } catch (const std::exception& error) {
        // Nothing may unwind into WebKit; the page's call is answered all the same
        // (a call already answered keeps its first answer).
        const std::string text = std::string("Command could not be run: ") + error.what();
        if (respond)
            respond(CommandReply::error(text));
        else
            webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
    return TRUE;
}

}  // namespace oh::shell
