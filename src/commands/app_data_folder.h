// The per-application data folder of the program and the test host:
// <roaming application-data folder>/net.ostrivan.halvek.
#pragma once

#include "commands/ports.h"

namespace oh {

class UserAppDataFolder final : public AppDataFolder {
public:
    std::expected<std::filesystem::path, std::string> locate() override;
};

}  // namespace oh
