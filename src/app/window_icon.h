// The window icon: 256 by 256 opaque pixels, a cyan disc on navy, drawn from its
// description rather than stored.
#pragma once

#include "shell/context.h"

namespace oh::app {

inline constexpr int window_icon_size = 256;

shell::WindowIcon make_window_icon();

}  // namespace oh::app
