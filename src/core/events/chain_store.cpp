/*
 * Keeps at most one ChainText under a mutex; a matching take hands the caller's bytes to it
 * through adopt, and keep ignores any text not marked written, leaving the earlier one in place.
 */
#include "core/events/chain_store.h"

namespace oh {

std::optional<ChainText> ChainStore::take_if_same(std::string& bytes) {
    std::lock_guard held(mutex_);
    if (!kept_ || kept_->text() != bytes) return std::nullopt;
    std::optional<ChainText> taken = std::move(kept_);
    kept_.reset();
    taken->adopt(std::move(bytes));
    return taken;
}

void ChainStore::keep(ChainText text) {
    std::lock_guard held(mutex_);
    if (text.written()) kept_ = std::move(text);
}

size_t ChainStore::kept_bytes() const {
    std::lock_guard held(mutex_);
    return kept_ ? kept_->text().size() : 0;
}

}  // namespace oh
