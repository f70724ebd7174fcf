// The dispatcher: takes a call whose name is one of the seventeen commands and
// runs it as a task on the worker pool; the task reads its arguments, does its
// work and answers exactly once. A task that throws answers an error text (its
// lock guard has already let go) and the process goes on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_call.h"
#include "commands/command_context.h"
#include "commands/worker_pool.h"

namespace oh {

using CommandHandler = CommandReply (*)(const CommandArgs& args, CommandContext& context);

struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
};

// The seventeen commands of the page with their bodies.
const std::vector<CommandEntry>& standard_commands();

class Dispatcher {
public:
    Dispatcher(std::shared_ptr<SharedState> state, Ports ports, WorkerPool& pool = WorkerPool::shared(),
               const std::vector<CommandEntry>& commands = standard_commands());

    // True when the call was taken (it is answered later, from a worker);
    // false when the name is not a command, and the call is left unanswered.
    bool dispatch(const std::string& name, CommandArgs args, Responder responder);

    // Runs one command on the calling thread, for tests and tools that want the
    // reply without the pool. Unknown names answer "Command <name> not found".
    CommandReply run_now(const std::string& name, const CommandArgs& args);

private:
    const CommandEntry* find(std::string_view name) const;

    std::shared_ptr<SharedState> state_;
    Ports ports_;
    WorkerPool& pool_;
    const std::vector<CommandEntry>& commands_;
};

// Text answered for a command task that ended with an exception.
std::string command_failed_text(std::string_view name);

}  // namespace oh
