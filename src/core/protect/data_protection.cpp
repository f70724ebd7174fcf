/*
 * Finds the per-user key folder and runs each protect or unprotect through a KeyFileDataProtection
 * built anew for every call, using the current user id from getuid, so nothing is kept between
 * calls.
 */
#include "core/protect/data_protection.h"

#include <unistd.h>

#include "core/io/xdg_folder.h"
#include "core/protect/key_file_protection.h"

namespace oh {

std::optional<std::filesystem::path> protection_key_folder() {
    auto config = xdg_folder("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    return *config / "net.ostrivan.halvek";
}

Result<std::vector<uint8_t>> dpapi_protect(std::span<const uint8_t> bytes) {
    const auto folder = protection_key_folder();
    // A missing key folder gives the same Crypto message as any other encryption failure.
    if (!folder) return fail(AppError::crypto(std::string(kProtectFailed)));
    return KeyFileDataProtection(*folder, ::getuid()).protect(bytes);
}

Result<std::vector<uint8_t>> dpapi_unprotect(std::span<const uint8_t> blob) {
    const auto folder = protection_key_folder();
    if (!folder) return fail(AppError::crypto(std::string(kUnprotectFailed)));
    return KeyFileDataProtection(*folder, ::getuid()).unprotect(blob);
}

}  // namespace oh
