// The reader's copy of a string that holds escapes (\" \\ \u...), where the
// unescaped text is built up. Such a string may be a password on its way to
// the login command, so no byte of the copy is handed back to the allocator
// unwiped: neither a buffer given up while the copy grows, nor the last one, nor
// the bytes kept inside the object for a short text.
#pragma once

#include <string.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/utf8.h"

namespace oh::json {

// std::allocator that overwrites every block before it frees it.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept {
        ::explicit_bzero(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    template <class U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

class ScratchText {
public:
    ScratchText() = default;
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;
    ~ScratchText() { ::explicit_bzero(text_.data(), text_.capacity()); }

    void clear() { text_.clear(); }
    void append(std::string_view piece) { text_.append(piece.data(), piece.size()); }
    void push_back(char byte) { text_.push_back(byte); }
    // The UTF-8 bytes of a valid code point.
    void append_code_point(char32_t code_point) { append(utf8::encode(code_point).view()); }

    std::string_view view() const { return std::string_view(text_.data(), text_.size()); }

private:
    std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> text_;
};

}  // namespace oh::json
