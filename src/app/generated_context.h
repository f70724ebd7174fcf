// The built-in configuration and page context of the program: configuration,
// window icon, asset table and the scripts every page gets. Reads no file and no
// environment variable; built once, on the configuration thread.
#pragma once

#include <expected>
#include <string>

#include "shell/context.h"

namespace oh::app {

// Fails only when the built-in configuration text does not read as one.
std::expected<shell::Context, std::string> generated_context();

}  // namespace oh::app
