// Work handed from a worker to the main loop: it runs on the main thread, and
// the worker waits until the answer arrives, however late (a dialog's answer
// comes when the user gives it).
#include "shell/main_thread.h"

#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

namespace oh::shell {
namespace {

struct LateAnswer {
    std::shared_ptr<std::promise<int>> promise;
};

gboolean answer_late(gpointer data) {
    std::unique_ptr<LateAnswer> late(static_cast<LateAnswer*>(data));
    late->promise->set_value(42);
    return G_SOURCE_REMOVE;
}

TEST(MainThread, AWorkerWaitsForWorkDoneLaterOnTheMainLoop) {
    remember_main_thread();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool ran_on_main = false;
    int answer = 0;
    std::thread worker([&] {
        EXPECT_FALSE(on_main_thread());
        answer = wait_on_main<int>([&](std::shared_ptr<std::promise<int>> promise) {
            ran_on_main = on_main_thread();
            g_timeout_add(50, answer_late, new LateAnswer{std::move(promise)});
        });
        post_to_main([loop] { g_main_loop_quit(loop); });
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
    EXPECT_TRUE(ran_on_main);
    EXPECT_EQ(answer, 42);
}

TEST(MainThread, WorkPostedFromTheMainThreadRunsAtOnce) {
    remember_main_thread();
    bool ran = false;
    post_to_main([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace oh::shell
