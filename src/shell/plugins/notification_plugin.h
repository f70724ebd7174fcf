// The notification plug-in: registered with no settings; the page has no grant
// for its commands and the program shows no notifications.
#pragma once

#include "shell/plugins/plugin.h"

namespace oh::shell {

class NotificationPlugin final : public Plugin {
public:
    std::string_view name() const override { return "notification"; }
    std::expected<void, std::string> accept_settings(const nlohmann::json& entry) override {
        return accept_no_settings(entry);
    }
    static std::string script();
};

}  // namespace oh::shell
