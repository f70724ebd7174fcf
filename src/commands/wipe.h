// Wiping texts that held a password or a token, so no copy stays in memory
// that is freed or reused later.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace oh {

void wipe(std::string& text);

// Every text value inside `value`, then `value` itself becomes null.
void wipe(nlohmann::json& value);

// Wipes a text or a JSON value when the scope ends, on every way out.
template <class Secret>
class WipeOnExit {
public:
    explicit WipeOnExit(Secret& secret) : secret_(secret) {}
    ~WipeOnExit() { wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Secret& secret_;
};

}  // namespace oh
