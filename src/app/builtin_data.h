// The data built into the program at build time by tools/embed_assets: the
// page's asset table and the text of config/app.json.
#pragma once

#include <string_view>

#include "shell/asset_table.h"

namespace oh::builtin {

shell::AssetTable asset_table();
std::string_view app_config_json();

}  // namespace oh::builtin
