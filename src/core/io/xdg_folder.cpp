/*
 * Picks a folder from an environment variable, or else from HOME plus a fixed subpath, accepting
 * only values that are non-empty and absolute.
 */
#include "core/io/xdg_folder.h"

#include <cstdlib>

namespace oh {
namespace {

std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    // A relative value counts as unset. For the variable this falls back to HOME; for HOME it
    // gives no folder.
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* below_home) {
    if (auto folder = absolute_from_environment(variable)) return folder;
    if (auto home = absolute_from_environment("HOME")) return *home / below_home;
    return std::nullopt;
}

}  // namespace oh
