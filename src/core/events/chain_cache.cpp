/*
 * Guards one optional KeptChain with a mutex: keep replaces it, and a take whose bytes match hands
 * it out and empties the slot.
 */
#include "core/events/chain_cache.h"

namespace oh {

std::optional<KeptChain> ChainCache::take_if_same(std::string_view bytes) {
    std::lock_guard held(mutex_);
    if (!kept_ || kept_->text.text() != bytes) return std::nullopt;
    std::optional<KeptChain> taken = std::move(kept_);
    kept_.reset();
    return taken;
}

void ChainCache::keep(KeptChain chain) {
    std::lock_guard held(mutex_);
    kept_ = std::move(chain);
}

}  // namespace oh
