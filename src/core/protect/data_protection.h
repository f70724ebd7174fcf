// Protecting small secrets (the signing seed, the session token) for the current
// user before they are written to disk, and getting them back.
//
// dpapi_protect / dpapi_unprotect are the program's two calls; their failures are
// the Crypto errors "DPAPI encryption failed" and "DPAPI decryption failed", with
// the underlying reason dropped. They use the current platform's DataProtection;
// on Linux that is KeyFileDataProtection (key_file_protection.h) with its key in
// the user's configuration folder. A Windows backend would implement
// DataProtection over the system's own user-bound API.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace oh {

inline constexpr std::string_view kProtectFailed = "DPAPI encryption failed";
inline constexpr std::string_view kUnprotectFailed = "DPAPI decryption failed";

class DataProtection {
public:
    virtual ~DataProtection() = default;
    // An opaque blob bound to the user, or Crypto "DPAPI encryption failed".
    virtual Result<std::vector<uint8_t>> protect(std::span<const uint8_t> bytes) const = 0;
    // The bytes a blob of protect() holds, or Crypto "DPAPI decryption failed" for
    // anything else: another user's blob, a changed or cut blob, random bytes.
    virtual Result<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) const = 0;
};

Result<std::vector<uint8_t>> dpapi_protect(std::span<const uint8_t> bytes);
Result<std::vector<uint8_t>> dpapi_unprotect(std::span<const uint8_t> blob);

// Where the current user's protection key lives: $XDG_CONFIG_HOME, else
// $HOME/.config, followed by "net.ostrivan.halvek". An unset, empty or relative
// variable counts as not found; nothing when neither is found. Read from the
// environment at each call.
std::optional<std::filesystem::path> protection_key_folder();

}  // namespace oh
