// The dispatcher: takes a call whose name is one of the seventeen commands,
// reserves its place in the state lock's queue (in the order the calls come in)
// and runs it as a task on the worker pool; the task reads its arguments, does
// its work and answers exactly once. A task that throws answers an error text (its
// lock guard has already let go) and the process goes on; a task that cannot be
// started answers the reason.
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

// How a command's body uses the state lock.
enum class StateAccess { None, Shared, Exclusive };

struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
    StateAccess access = StateAccess::None;
};

// The seventeen commands of the page with their bodies.
const std::vector<CommandEntry>& standard_commands();

class Dispatcher {
public:
    // The table is copied: it is small, and a caller's temporary must not outlive the call.
    Dispatcher(std::shared_ptr<SharedState> state, Ports ports, WorkerPool& pool = WorkerPool::shared(),
               std::vector<CommandEntry> commands = standard_commands());

    // True when the call was taken: it is answered later, from a worker, or at
    // once when no worker could take it. False when the name is not a command,
    // and the call is left unanswered. Throws nothing. Calls are queued for the
    // state lock in the order dispatch is called.
    bool dispatch(const std::string& name, CommandArgs args, Responder responder) noexcept;

    // Whether `name` is one of this dispatcher's commands (exactly, case-sensitively).
    bool knows(std::string_view name) const { return find(name) != nullptr; }

    // Runs one command on the calling thread, for tests and tools that want the
    // reply without the pool. Unknown names answer "Command <name> not found".
    CommandReply run_now(const std::string& name, const CommandArgs& args);

private:
    const CommandEntry* find(std::string_view name) const;

    std::shared_ptr<SharedState> state_;
    Ports ports_;
    WorkerPool& pool_;
    std::vector<CommandEntry> commands_;
};

// Text answered for a command task that ended with an exception.
std::string command_failed_text(std::string_view name);

// Text answered for a command that could not be started, with the reason.
std::string command_not_started_text(std::string_view name, std::string_view reason);

}  // namespace oh
