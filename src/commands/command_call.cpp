/*
 * Implements once-only answering: every copy of a Responder shares one heap Shared block, and an
 * atomic exchange on its flag lets exactly one answer reach the sink.
 */
#include "commands/command_call.h"

#include <atomic>
#include <cstdio>

namespace oh {

struct Responder::Shared {
    Sink sink;
    std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

void Responder::answer(CommandReply reply) const {
    if (shared_->answered.exchange(true)) {
        std::fputs("Command answered twice; the second answer was dropped\n", stderr);
        return;
    }
    // A responder with an empty sink is still marked answered.
    if (shared_->sink) shared_->sink(std::move(reply));
}

bool Responder::answered() const { return shared_->answered.load(); }

}  // namespace oh
