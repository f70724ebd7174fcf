// A string with escapes is unescaped into the reader's scratch copy; for a
// password that copy must be wiped before its memory goes back to the
// allocator, including the buffers given up while it grew. This program
// replaces the global allocation functions so that every freed block can be
// searched for the unescaped text.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<int> blocks_with_secret{0};
std::string* secret = nullptr;

void inspect_before_free(void* block) {
    if (!block || !watching.load(std::memory_order_relaxed)) return;
    const size_t size = malloc_usable_size(block);
    if (::memmem(block, size, secret->data(), secret->size()) != nullptr) ++blocks_with_secret;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    inspect_before_free(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    inspect_before_free(block);
    std::free(block);
}

namespace oh::json {
namespace {

// The JSON string form of `text`: every quote and backslash escaped, and
// every 'e' written as a \u escape, so the unescaped bytes never stand in the input.
std::string escaped(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == 'e') {
            out += "\\u0065";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void wipe_strings(nlohmann::json& value) {
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        ::explicit_bzero(text.data(), text.size());
    } else if (value.is_structured()) {
        for (nlohmann::json& element : value) wipe_strings(element);
    }
}

TEST(ScratchWipe, NoFreedBlockHoldsTheUnescapedText) {
    struct Case {
        const char* name;
        std::string secret;
    };
    const Case cases[] = {
        {"a password with quotes and backslashes", "pass\"word\\with-escapes-enough-for-the-heap"},
        // Long enough that the copy grows several times while it is unescaped.
        {"a long one",
         [] {
             std::string text;
             for (int i = 0; i < 400; ++i) text += "se\"cret\\" + std::to_string(i);
             return text;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A prefix is enough to find a buffer given up halfway through the copy.
        std::string wanted = c.secret.substr(0, 16);
        secret = &wanted;
        const std::string input = "{\"email\": \"a@b.invalid\", \"password\": " + escaped(c.secret) + "}";
        ASSERT_EQ(input.find(c.secret), std::string::npos);

        blocks_with_secret = 0;
        watching = true;
        bool read_back = false;
        {
            auto parsed = parse_json(input);
            if (parsed) {
                read_back = parsed->at("password").get_ref<const std::string&>() == c.secret;
                // What the login command does with its arguments once it is done.
                wipe_strings(*parsed);
            }
        }
        watching = false;
        EXPECT_TRUE(read_back);
        EXPECT_EQ(blocks_with_secret.load(), 0);
        secret = nullptr;
    }
}

// The scratch copy is cleared between the strings of one object, yet what it
// held for the last of them is wiped too.
TEST(ScratchWipe, ScratchTextWipesWhatItHeldWhenItGoes) {
    std::string wanted = "a-text-long-enough-to-leave-the-object-" + std::string(100, 'x');
    secret = &wanted;
    blocks_with_secret = 0;
    watching = true;
    {
        ScratchText scratch;
        scratch.append(wanted);
        scratch.clear();
        scratch.append(wanted);
        for (int i = 0; i < 10; ++i) scratch.append(wanted);  // grows, giving up its buffers
        EXPECT_TRUE(scratch.view().starts_with(wanted));
    }
    watching = false;
    EXPECT_EQ(blocks_with_secret.load(), 0);
    secret = nullptr;
}

}  // namespace
}  // namespace oh::json
