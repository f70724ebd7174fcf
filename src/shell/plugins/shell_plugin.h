// The shell plug-in (opening links and programs). Its one setting, `open`, is a
// boolean or a pattern of what may be opened; the page has no grant for its
// commands either way.
#pragma once

#include "shell/plugins/plugin.h"

namespace oh::shell {

class ShellPlugin final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    std::expected<void, std::string> accept_settings(const nlohmann::json& entry) override;
    static std::string script();
};

}  // namespace oh::shell
