// Waiting in tests of threads: a condition polled until it holds, with a
// generous bound so a broken lock fails its test instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

namespace oh {

template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

}  // namespace oh
