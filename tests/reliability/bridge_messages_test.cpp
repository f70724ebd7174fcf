// Malformed messages from the page, through the same steps the window's script
// message handler takes: decoding the message, routing the call by name, and
// the real dispatcher and commands behind the program's own hook. Every
// message is answered exactly once, with a value or an error text, and none
// brings the process down.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window_commands.h"
#include "commands/app_data_folder.h"
#include "commands/curl_http_client.h"
#include "commands/dispatcher.h"
#include "commands/shared_state.h"
#include "commands/startup_state.h"
#include "host_process.h"
#include "shell/bridge.h"
#include "shell/grants.h"

namespace {

using namespace oh::reliability;

// Answers every folder pick and save request with no choice; the commands sent in these tests rely
// on neither.
class NoDialogs final : public oh::Dialogs {
public:
    std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
    std::optional<std::string> save_file(std::string_view, std::string_view) override { return std::nullopt; }
};

// Collects the answers to one call; the test fails on a second answer.
class Answers {
public:
    // Each reply is appended under the lock and wakes any waiter. Replies are kept rather than
    // replaced, so count() can reveal a second answer to the same call.
    oh::shell::Responder responder() {
        return [this](oh::shell::CommandReply reply) {
            std::lock_guard held(mutex_);
            replies_.push_back(std::move(reply));
            changed_.notify_all();
        };
    }
    // Waits up to 60 seconds for the first reply and returns a copy of it, or nullopt on timeout.
    std::optional<oh::shell::CommandReply> wait_for_one() {
        std::unique_lock held(mutex_);
        if (!changed_.wait_for(held, std::chrono::seconds(60), [&] { return !replies_.empty(); }))
            return std::nullopt;
        return replies_.front();
    }
    size_t count() {
        std::lock_guard held(mutex_);
        return replies_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<oh::shell::CommandReply> replies_;
};

class BridgeMessages : public ::testing::Test {
protected:
    // One sandbox, state and dispatcher serve the whole suite. The sandbox's variables are
    // exported into this process, overwriting any existing ones, before start_app_state runs, so
    // it reads the sandbox's environment.
    static void SetUpTestSuite() {
        sandbox_ = new Sandbox("bridge");
        for (const auto& [key, value] : sandbox_->environment()) ::setenv(key.c_str(), value.c_str(), 1);
        std::ostringstream diagnostics;
        auto started = oh::start_app_state(diagnostics, clock_);
        ASSERT_TRUE(started.has_value()) << diagnostics.str();
        state_ = new std::shared_ptr<oh::SharedState>(std::move(*started));
        // The ports are the suite's static members, so they outlive the dispatcher that refers to
        // them.
        dispatcher_ = new oh::Dispatcher(*state_, oh::Ports{dialogs_, http_, clock_, app_data_});
    }
    static void TearDownTestSuite() {
        // Workers may still hold the state; the dispatcher and state stay for
        // the life of the process, as they do in the program.
        delete sandbox_;
    }

    // The one answer the page's call gets for this message.
    static oh::shell::CommandReply send(oh::shell::BridgeMessage message) {
        // Follows the window's path: decode the message, attach a responder, and route it through
        // an empty grant table to the program's hook.
        Answers answers;
        oh::shell::CommandCall call = oh::shell::decode_bridge_message(std::move(message));
        call.respond = answers.responder();
        // The program's own hook behind the framework's routing, as the window has them.
        oh::shell::route_command(oh::shell::GrantTable{}, oh::app::window_command_hook(*dispatcher_),
                                 std::move(call));
        auto reply = answers.wait_for_one();
        EXPECT_TRUE(reply.has_value()) << "no answer";
        // Gives a duplicate answer a short window to arrive before counting; a duplicate later
        // than 5 ms would go unseen.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(answers.count(), 1u) << "answered more than once";
        return reply.value_or(oh::shell::CommandReply::error("<none>"));
    }

    // Static members keep state across tests, so the last test's expected empty list holds only
    // because no earlier message added a path successfully.
    static inline Sandbox* sandbox_ = nullptr;
    static inline std::shared_ptr<oh::SharedState>* state_ = nullptr;
    static inline oh::Dispatcher* dispatcher_ = nullptr;
    static inline NoDialogs dialogs_;
    static inline oh::CurlHttpClient http_;
    static inline oh::SystemClock clock_;
    static inline oh::UserAppDataFolder app_data_;
};

// A message with text arguments and no byte payload; nullopt arguments means none were sent at
// all.
oh::shell::BridgeMessage text_message(std::string cmd, std::optional<std::string> args) {
    return {std::move(cmd), std::move(args), std::nullopt};
}

TEST_F(BridgeMessages, MalformedArgumentsAreAnsweredWithErrorTexts) {
    struct Case {
        std::string name;
        oh::shell::BridgeMessage message;
        bool ok;
        std::string text;  // the whole error text, or its start when it ends in "..."
    };
    // 100000 brackets open and then close. The expected texts place the limit at the same depth
    // for both commands: column 133 after the 6 characters of {"x": and column 140 after the 13 of
    // {"settings": are both the 127th bracket.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<Case> cases = {
        {"not JSON", text_message("get_settings", "{not json"), false,
         "invalid arguments for command get_settings: key must be a string at line 1 column 2"},
        {"minus zero is not the integer 0", text_message("get_events", R"({"offset": -0})"), false,
         "invalid args `offset` for command `get_events`: invalid type: floating point `-0.0`, expected u64"},
        {"nesting past the reader's limit, in a key no command reads",
         text_message("get_settings", "{\"x\": " + deep + "}"), false,
         "invalid arguments for command get_settings: recursion limit exceeded at line 1 column 133"},
        {"cut short", text_message("add_protected_path", R"({"path": ")"), false,
         "invalid arguments for command add_protected_path: ..."},
        {"not UTF-8", text_message("add_protected_path", "{\"path\": \"\xff\"}"), false,
         "invalid arguments for command add_protected_path: ..."},
        {"an array for the object", text_message("add_protected_path", "[1, 2]"), false,
         "invalid args `path` for command `add_protected_path`: command add_protected_path missing required "
         "key path"},
        {"a string for the object", text_message("remove_protected_path", "\"id\""), false,
         "invalid args `pathId` for command `remove_protected_path`: command remove_protected_path missing "
         "required key "
         "pathId"},
        {"a number for a text", text_message("verify_file", R"({"filePath": 7})"), false,
         "invalid args `filePath` for command `verify_file`: invalid type: integer `7`, expected a string"},
        {"a negative offset", text_message("get_events", R"({"offset": -1})"), false,
         "invalid args `offset` for command `get_events`: invalid value: integer `-1`, expected u64"},
        {"settings of the wrong shape", text_message("update_settings", R"({"settings": [true]})"), false,
         "invalid args `settings` for command `update_settings`: ..."},
        {"nesting far beyond any record", text_message("update_settings", "{\"settings\": " + deep + "}"),
         false,
         "invalid arguments for command update_settings: recursion limit exceeded at line 1 column 140"},
        {"no arguments at all", text_message("get_settings", std::nullopt), true, ""},
        {"a path holding NUL", text_message("add_protected_path", R"({"path": "/tmp\u0000x"})"), false,
         std::string("Path not found: /tmp") + '\0' + "x"},
        {"bytes for a command with arguments",
         {"add_protected_path", std::nullopt, std::vector<unsigned char>{1, 2, 3}},
         false,
         "invalid args `path` for command `add_protected_path`: command add_protected_path expected a value "
         "for key "
         "path but the IPC call used a bytes payload"},
        {"bytes for a command without arguments",
         {"get_settings", std::nullopt, std::vector<unsigned char>(70000, 0)},
         true,
         ""},
        {"an empty command name", text_message("", "{}"), false, "Command  not found"},
        {"a plug-in command", text_message("plugin:fs|read_file", R"({"path": "/etc/passwd"})"), false,
         "Command plugin:fs|read_file not allowed by ACL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oh::shell::CommandReply reply = send(c.message);
        // Only the first 300 characters are printed, since some texts run to megabytes.
        EXPECT_EQ(reply.ok, c.ok) << reply.text.substr(0, 300);
        if (c.ok) {
            // A successful reply must be well-formed JSON, even when the arguments were bytes or
            // absent.
            EXPECT_TRUE(nlohmann::json::accept(reply.text)) << reply.text.substr(0, 300);
        } else if (c.text.ends_with("...")) {
            EXPECT_TRUE(reply.text.starts_with(c.text.substr(0, c.text.size() - 3))) << reply.text.substr(0, 300);
        } else {
            // Compared whole; std::string keeps the embedded NUL of the path case, so the text
            // must hold it too.
            EXPECT_EQ(reply.text, c.text);
        }
    }
}

TEST_F(BridgeMessages, HugeStringsAreAnsweredWithoutHarm) {
    // 8 << 20 is 8,388,608 bytes.
    const std::string huge(8 << 20, 'x');
    oh::shell::CommandReply added = send(text_message("add_protected_path", nlohmann::json{{"path", "/" + huge}}.dump()));
    EXPECT_FALSE(added.ok);
    // The error echoes the full 8 MiB path unchanged.
    EXPECT_EQ(added.text, "Path not found: /" + huge);

    // The command name itself is huge, and it comes back whole inside the not-found text.
    oh::shell::CommandReply named = send(text_message(huge, "{}"));
    EXPECT_EQ(named.text, "Command " + huge + " not found");

    oh::shell::CommandReply unknown_key = send(text_message("get_settings", nlohmann::json{{huge, huge}}.dump()));
    EXPECT_TRUE(unknown_key.ok) << "an unknown argument is ignored";

    // Nothing of that reached the data folder.
    oh::shell::CommandReply listed = send(text_message("get_protected_paths", "{}"));
    ASSERT_TRUE(listed.ok);
    // An empty list shows that no huge path, nor any path from the malformed cases, was stored.
    EXPECT_EQ(listed.text, "[]");
}

}  // namespace
