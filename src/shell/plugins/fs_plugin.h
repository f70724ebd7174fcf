// The file-system plug-in. The page has no grant for any of its commands; it is
// registered so that its settings are checked and its page namespace exists.
#pragma once

#include "shell/plugins/plugin.h"

namespace oh::shell {

class FsPlugin final : public Plugin {
public:
    std::string_view name() const override { return "fs"; }
    std::expected<void, std::string> accept_settings(const nlohmann::json& entry) override;
    static std::string script();
};

}  // namespace oh::shell
