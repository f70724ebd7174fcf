// Everything an application is built from: its configuration, the window icon's
// pixels, the page's asset table and the scripts put into every page.
#pragma once

#include <string>
#include <vector>

#include "shell/app_config.h"
#include "shell/asset_table.h"

namespace oh::shell {

struct WindowIcon {
    std::vector<unsigned char> rgba;  // rows from the top, 4 bytes per pixel
    int width = 0;
    int height = 0;
};

struct Context {
    AppConfig config;
    WindowIcon icon;
    AssetTable assets;
    std::vector<std::string> page_scripts;  // the bridge script first, then one per plug-in
};

}  // namespace oh::shell
