#include "commands/dispatcher.h"

#include <cstdio>
#include <exception>

#include "commands/routing.h"

namespace oh {

namespace {

CommandReply run_guarded(const CommandEntry& entry, const CommandArgs& args, CommandContext& context) {
    try {
        return entry.handler(args, context);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Command %.*s ended abnormally: %s\n", static_cast<int>(entry.name.size()),
                     entry.name.data(), error.what());
    } catch (...) {
        std::fprintf(stderr, "Command %.*s ended abnormally\n", static_cast<int>(entry.name.size()),
                     entry.name.data());
    }
    return CommandReply::failure(command_failed_text(entry.name));
}

}  // namespace

std::string command_failed_text(std::string_view name) {
    return "Command " + std::string(name) + " failed unexpectedly";
}

Dispatcher::Dispatcher(std::shared_ptr<SharedState> state, Ports ports, WorkerPool& pool,
                       const std::vector<CommandEntry>& commands)
    : state_(std::move(state)), ports_(ports), pool_(pool), commands_(commands) {}

const CommandEntry* Dispatcher::find(std::string_view name) const {
    for (const CommandEntry& entry : commands_)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool Dispatcher::dispatch(const std::string& name, CommandArgs args, Responder responder) {
    const CommandEntry* entry = find(name);
    if (!entry) return false;
    // The task keeps the state alive on its own; nothing waits for it.
    pool_.submit([entry, state = state_, ports = ports_, args = std::move(args), responder]() mutable {
        CommandContext context{state.get(), ports};
        responder.answer(run_guarded(*entry, args, context));
    });
    return true;
}

CommandReply Dispatcher::run_now(const std::string& name, const CommandArgs& args) {
    const CommandEntry* entry = find(name);
    if (!entry) return CommandReply::failure(command_not_found_text(name));
    CommandContext context{state_.get(), ports_};
    return run_guarded(*entry, args, context);
}

}  // namespace oh
