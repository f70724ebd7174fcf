// The managed-state store: one shared value per type, handed to the framework
// once at set-up and looked up by whoever needs it.
#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace oh::shell {

class StateStore {
public:
    // False (and nothing changes) when a value of this type is already held.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return values_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value))).second;
    }

    template <class T>
    std::shared_ptr<T> get() const {
        auto found = values_.find(std::type_index(typeid(T)));
        return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace oh::shell
