#include "core/protect/data_protection.h"

#include <unistd.h>

#include <cstdlib>

#include "core/protect/key_file_protection.h"

namespace oh {
namespace {

std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> protection_key_folder() {
    if (auto config = absolute_from_environment("XDG_CONFIG_HOME")) return *config / "net.ostrivan.halvek";
    if (auto home = absolute_from_environment("HOME")) return *home / ".config" / "net.ostrivan.halvek";
    return std::nullopt;
}

Result<std::vector<uint8_t>> dpapi_protect(std::span<const uint8_t> bytes) {
    const auto folder = protection_key_folder();
    if (!folder) return fail(AppError::crypto(std::string(kProtectFailed)));
    return KeyFileDataProtection(*folder, ::getuid()).protect(bytes);
}

Result<std::vector<uint8_t>> dpapi_unprotect(std::span<const uint8_t> blob) {
    const auto folder = protection_key_folder();
    if (!folder) return fail(AppError::crypto(std::string(kUnprotectFailed)));
    return KeyFileDataProtection(*folder, ::getuid()).unprotect(blob);
}

}  // namespace oh
