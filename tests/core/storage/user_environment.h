// Points every per-user folder variable at a fresh temporary home for one test
// and puts the previous values back afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "core/integrity/temp_tree.h"

namespace oh::testing {

class UserEnvironment {
public:
    // Only these variables are saved and put back, so a test that changes any other variable must
    // restore it itself.
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                                 "XDG_CONFIG_HOME"};

    // Every value is saved before any is changed; the three XDG variables are unset so folder
    // lookups fall back to the new HOME.
    UserEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        set("HOME", home_.root());
        unset("XDG_DATA_HOME");
        unset("XDG_STATE_HOME");
        unset("XDG_CONFIG_HOME");
    }
    ~UserEnvironment() {
        // A variable that was absent before is unset again rather than set to an empty string.
        for (const auto& [name, value] : saved_) value ? set(name.c_str(), *value) : unset(name.c_str());
    }
    // Copying is deleted so that only one object restores the saved values.
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    const TempTree& home() const { return home_; }
    static void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
    static void unset(const char* name) { unsetenv(name); }

private:
    TempTree home_;
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace oh::testing
