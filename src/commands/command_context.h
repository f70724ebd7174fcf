// What a command body is given: the shared state and the platform ports.
#pragma once

#include "commands/ports.h"

namespace oh {

struct SharedState;

struct CommandContext {
    SharedState* shared;  // never null for the seventeen commands
    Ports ports;
};

}  // namespace oh
