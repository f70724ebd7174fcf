// The hook through which the window hands the page's command calls to the
// command layer: the same decoding and routing as the test host's, so every
// test through command_host also covers the window's path.
#pragma once

#include "commands/dispatcher.h"
#include "shell/grants.h"

namespace oh::app {

// Takes every call it is given and answers it exactly once.
shell::DispatchHook window_command_hook(Dispatcher& dispatcher);

}  // namespace oh::app
