// Signing and checking one event's hash: Ed25519 over the 64 ASCII characters
// of the hex hash (not over the 32 digest bytes), carried as standard Base64.
#pragma once

#include <string>
#include <string_view>

namespace oh {

class SigningKey;

std::string sign_event_hash(const SigningKey& key, std::string_view hash_hex);
// False for a signature that is not Base64, not 64 bytes, or not the key's.
bool event_signature_valid(const SigningKey& key, std::string_view hash_hex, std::string_view signature_base64);

}  // namespace oh
