#include "commands/wipe.h"

#include <openssl/crypto.h>

namespace oh {

void wipe(std::string& text) {
    OPENSSL_cleanse(text.data(), text.size());
}

void wipe(nlohmann::json& value) {
    if (value.is_string()) {
        wipe(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        // Object keys stay: they are argument and member names, never a secret.
        for (nlohmann::json& element : value) wipe(element);
    }
    value = nullptr;
}

}  // namespace oh
