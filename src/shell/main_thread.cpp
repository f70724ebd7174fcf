/*
 * Remembers the main thread's id and hands work to that thread. The work runs at once when the
 * caller already is the main thread. Otherwise it is copied to the heap and queued on the default
 * GLib main context.
 */
#include "shell/main_thread.h"

#include <thread>

#include <glib.h>

namespace oh::shell {

namespace {

std::thread::id main_thread_id;

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Removing the source runs each posted work once; free_posted then deletes its heap copy.
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void remember_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void post_to_main(std::function<void()> work) {
    if (on_main_thread()) {
        work();
        return;
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)),
                               free_posted);
}

}  // namespace oh::shell
