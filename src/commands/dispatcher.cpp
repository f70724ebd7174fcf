#include "commands/dispatcher.h"

#include <cstdio>
#include <exception>

#include "commands/routing.h"
#include "commands/wipe.h"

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

std::string command_not_started_text(std::string_view name, std::string_view reason) {
    return "Command " + std::string(name) + " could not be started: " + std::string(reason);
}

Dispatcher::Dispatcher(std::shared_ptr<SharedState> state, Ports ports, WorkerPool& pool,
                       std::vector<CommandEntry> commands)
    : state_(std::move(state)), ports_(ports), pool_(pool), commands_(std::move(commands)) {}

const CommandEntry* Dispatcher::find(std::string_view name) const {
    for (const CommandEntry& entry : commands_)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool Dispatcher::dispatch(const std::string& name, CommandArgs args, Responder responder) noexcept {
    const CommandEntry* entry = find(name);
    if (!entry) return false;
    try {
        // The task keeps the state alive on its own; nothing waits for it.
        auto started = pool_.submit(
            [entry = *entry, state = state_, ports = ports_, args = std::move(args), responder]() mutable {
                CommandContext context{state.get(), ports};
                CommandReply reply = run_guarded(entry, args, context);
                // The arguments may hold a password; nothing needs them any more.
                wipe(args.value);
                responder.answer(std::move(reply));
            });
        if (!started) responder.fail(command_not_started_text(entry->name, started.error()));
    } catch (const std::exception& error) {
        // Only an allocation can fail here; the call is still answered.
        responder.fail(command_not_started_text(entry->name, error.what()));
    } catch (...) {
        responder.fail(command_not_started_text(entry->name, "unknown failure"));
    }
    return true;
}

CommandReply Dispatcher::run_now(const std::string& name, const CommandArgs& args) {
    const CommandEntry* entry = find(name);
    if (!entry) return CommandReply::failure(command_not_found_text(name));
    CommandContext context{state_.get(), ports_};
    return run_guarded(*entry, args, context);
}

}  // namespace oh
