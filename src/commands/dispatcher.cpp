#include "commands/dispatcher.h"

#include <cstdio>
#include <exception>
#include <expected>
#include <mutex>

#include "commands/free_memory.h"
#include "commands/routing.h"
#include "commands/shared_state.h"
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

// Reserving a place and queueing the task happen together, so the pool's
// workers (which take tasks first come, first served) never reach a place in
// the lock's queue before the places ahead of it have their tasks started.
std::mutex& arrival_mutex() {
    static std::mutex mutex;
    return mutex;
}

StateLock::Reservation reserve_place(SharedState& state, StateAccess access) {
    switch (access) {
        case StateAccess::Shared:
            return state.lock.reserve(StateLock::Mode::Shared);
        case StateAccess::Exclusive:
            return state.lock.reserve(StateLock::Mode::Exclusive);
        case StateAccess::None:
            break;
    }
    return {};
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
        std::expected<void, std::string> started;
        {
            std::lock_guard arrival(arrival_mutex());
            StateLock::Reservation place = reserve_place(*state_, entry->access);
            // The task keeps the state alive on its own; nothing waits for it.
            started = pool_.submit([entry = *entry, state = state_, ports = ports_, args = std::move(args),
                                    responder, place = std::move(place)]() mutable {
                CommandContext context{state.get(), ports};
                CommandReply reply;
                {
                    auto in_use = place.use_on_this_thread();
                    reply = run_guarded(entry, args, context);
                }
                // A command that answered without the lock (its arguments failed) lets the next one in.
                place.cancel();
                // The arguments may hold a password; nothing needs them any more.
                wipe(args.value);
                responder.answer(std::move(reply));
                give_back_free_memory();
            });
        }
        // Answered outside the arrival order's lock: only queueing needs it.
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
