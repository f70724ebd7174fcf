/*
 * Runs GTK file choosers for a folder or a save path and returns the pick as UTF-8, or none on
 * cancel. In test mode each answer is read from an environment variable instead. Called from a
 * worker, wait_on_main builds the chooser on the main thread, shows it without blocking the loop,
 * and waits on a promise that on_response fulfils when the user answers. Called on the main thread
 * itself, the chooser runs modally through gtk_dialog_run.
 */
#include "shell/plugins/dialog_plugin.h"

#include <cstdlib>
#include <memory>

#include <gtk/gtk.h>

#include "shell/main_thread.h"

namespace oh::shell {

namespace {

using Answer = std::optional<std::string>;

std::optional<std::string> from_environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable counts as a cancelled dialog, while a set but empty one yields an empty
    // path.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string to_utf8(const char* filename) {
    // GTK filenames are raw file-system bytes; each invalid UTF-8 sequence becomes U+FFFD, so the
    // returned path is always valid UTF-8.
    gchar* valid = g_utf8_make_valid(filename, -1);
    std::string out(valid);
    g_free(valid);
    return out;
}

struct PendingDialog {
    std::shared_ptr<std::promise<Answer>> promise;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the holder allocated when the signal was connected, so it is freed
    // right after the promise is set.
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    Answer answer;
    // Any other response, including closing the dialog's window, leaves the answer empty, which
    // the caller sees as cancelled.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            answer = to_utf8(filename);
            g_free(filename);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->promise->set_value(std::move(answer));
}

GtkWidget* new_chooser(bool save, const std::string& title, const std::string& default_name, void* parent) {
    // The plain GTK chooser, not the portal one: a desktop without a portal must still work.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), parent ? GTK_WINDOW(parent) : nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (save) {
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name.c_str());
        // With overwrite confirmation on, choosing an existing file first asks the user, and only
        // an agreed overwrite is accepted.
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    }
    return dialog;
}

}  // namespace

std::string DialogPlugin::script() { return plugin_page_script("dialog", {"open", "save", "message", "ask", "confirm"}); }

std::optional<std::string> DialogPlugin::pick_folder(const std::string& title) {
    if (test_answers_) return from_environment("OSTRIVAN_TEST_FOLDER");
    return run_chooser(false, title, "");
}

std::optional<std::string> DialogPlugin::save_file(const std::string& title, const std::string& default_name) {
    if (test_answers_) return from_environment("OSTRIVAN_TEST_SAVE_PATH");
    return run_chooser(true, title, default_name);
}

std::optional<std::string> DialogPlugin::run_chooser(bool save, const std::string& title,
                                                     const std::string& default_name) {
    if (on_main_thread()) {
        // Not the normal road (commands call from their worker), but never deadlock on it.
        GtkWidget* dialog = new_chooser(save, title, default_name, parent_);
        Answer answer;
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                answer = to_utf8(filename);
                g_free(filename);
            }
        }
        gtk_widget_destroy(dialog);
        return answer;
    }
    // The lambda runs on the main thread while this thread blocks in future.get(), so copies of
    // the parent pointer and arguments are captured rather than members.
    void* parent = parent_;
    return wait_on_main<Answer>([=](std::shared_ptr<std::promise<Answer>> promise) {
        GtkWidget* dialog = new_chooser(save, title, default_name, parent);
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingDialog{std::move(promise)});
        gtk_widget_show(dialog);
    });
}

}  // namespace oh::shell
