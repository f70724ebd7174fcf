// The Linux stand-in for the Windows per-user data-protection API: AES-256-GCM
// under a random 32-byte master key kept in one file of the user's own, mode
// 0600 in a folder of mode 0700, outside the program's data folder. The key is
// made on the first protect; unprotect never makes one.
//
// Blob: "OHDP" | version 1 | 12-byte nonce | ciphertext | 16-byte tag, with the
// magic, the version and the user id bound in as associated data.
//
// What this protects against: other local users (they cannot read the key
// file), and a copied data folder, e.g. a backup or another account's folder (it
// does not decrypt without the key, and a blob made for another user id fails
// even under the same key); any change to a blob is detected. What it does not
// protect against: anything running as the same user, and root, who can read
// the key file; and losing the key file loses every secret protected with it.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "core/protect/data_protection.h"

namespace oh {

class KeyFileDataProtection : public DataProtection {
public:
    static constexpr const char* kKeyFileName = "data_protection.key";

    // `key_folder` holds (or will hold) the key file; `user_id` is bound into every blob.
    KeyFileDataProtection(std::filesystem::path key_folder, uid_t user_id);

    Result<std::vector<uint8_t>> protect(std::span<const uint8_t> bytes) const override;
    Result<std::vector<uint8_t>> unprotect(std::span<const uint8_t> blob) const override;

    std::filesystem::path key_file() const { return key_folder_ / kKeyFileName; }

private:
    std::filesystem::path key_folder_;
    uid_t user_id_;
};

}  // namespace oh
