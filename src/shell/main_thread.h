// GTK and WebKit objects belong to the main thread. These hand work to it from
// any thread: fire and forget, or wait for the value.
#pragma once

#include <functional>
#include <future>

namespace oh::shell {

// Call once on the main thread before anything else here is used.
void remember_main_thread();
bool on_main_thread();

// Queues `work` on the main loop (runs it at once when already on the main thread).
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its value. `work` gets a promise
// to fulfil, possibly later (an open dialog answers when the user does).
template <class T>
T wait_on_main(std::function<void(std::shared_ptr<std::promise<T>>)> work) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    post_to_main([work = std::move(work), promise] { work(promise); });
    return future.get();
}

}  // namespace oh::shell
