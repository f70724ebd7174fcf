/*
 * Exercises the command dispatcher: the exact name table, how page calls are routed (including
 * plugin names), the wording of argument errors, and how shared and exclusive commands queue on
 * the state lock while a scan or an open dialog holds it. It also covers a command that throws, a
 * worker pool that cannot start threads, and a Responder that answers only once. Asynchronous
 * calls report through Answer, whose responder fulfils a promise the test waits on with a
 * 10-second bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <system_error>

#include "commands/command_test_fixture.h"
#include "commands/routing.h"
#include "commands/state_lock.h"

namespace oh::testing {
namespace {

using namespace std::chrono_literals;

// Collects the one answer of a call.
struct Answer {
    std::promise<CommandReply> promise;
    std::future<CommandReply> future = promise.get_future();
    // The lambda captures this, so an Answer must stay where it was built; a second set_value
    // would throw, which the once-only Responder prevents.
    Responder responder{[this](CommandReply reply) { promise.set_value(std::move(reply)); }};

    bool ready_within(std::chrono::milliseconds wait) { return future.wait_for(wait) == std::future_status::ready; }
    CommandReply get() {
        // The bound makes a lost answer fail the test instead of hanging it.
        EXPECT_TRUE(ready_within(10s)) << "no answer";
        return future.get();
    }
};

TEST(CommandNames, TheTableHoldsExactlyTheSeventeen) {
    const std::set<std::string_view> expected = {
        "initialize",
        "get_protected_paths",
        "add_protected_path",
        "remove_protected_path",
        "select_directory",
        "scan_path",
        "scan_integrity",
        "verify_file",
        "get_file_tree",
        "get_events",
        "verify_event_chain",
        "get_settings",
        "update_settings",
        "export_report",
        "login",
        "logout",
        "check_login",
    };
    // A multiset keeps duplicates: set equality catches missing or extra names, and the size
    // comparison catches a name listed twice.
    std::multiset<std::string_view> names;
    for (const CommandEntry& entry : standard_commands()) names.insert(entry.name);
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size()) << "a name is listed twice";
}

class DispatchTest : public CommandTest {};

// Names match exactly, so a different case or a trailing space is "not found"; any "plugin:" name
// is refused by ACL instead.
TEST_F(DispatchTest, RoutesCommandsPluginsAndUnknownNames) {
    struct Case {
        std::string name;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"get_settings", true, Settings::defaults().to_json()},
        {"Get_settings", false, "Command Get_settings not found"},
        {"get_settings ", false, "Command get_settings  not found"},
        {"", false, "Command  not found"},
        {"plugin:dialog|open", false, "Command plugin:dialog|open not allowed by ACL"},
        {"plugin:fs|read_file", false, "Command plugin:fs|read_file not allowed by ACL"},
    };
    for (const Case& c : cases) {
        Answer answer;
        route_page_call(*dispatcher_, PageCall{c.name, std::nullopt, false}, answer.responder);
        CommandReply reply = answer.get();
        EXPECT_EQ(reply.ok, c.ok) << c.name;
        EXPECT_EQ(reply.text, c.text) << c.name;
    }
}

TEST_F(DispatchTest, UnknownNameIsNotTakenAndLeftUnanswered) {
    Answer answer;
    // An unknown name is refused by returning false, and the responder is left unanswered.
    EXPECT_FALSE(dispatcher_->dispatch("no_such_command", CommandArgs{}, answer.responder));
    EXPECT_FALSE(answer.responder.answered());
}

TEST_F(DispatchTest, ArgumentFailuresNameKeyCommandAndReason) {
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string text;
    };
    // Each text names the key, the command and the reason; only the first bad key is reported, so
    // offset -1 wins over limit "x". Settings fields are snake_case, so "autoScan" leaves
    // "auto_scan" missing.
    const std::vector<Case> cases = {
        {"scan_path", nlohmann::json::object(),
         "invalid args `pathId` for command `scan_path`: command scan_path missing required key pathId"},
        {"scan_path", {{"pathId", 5}},
         "invalid args `pathId` for command `scan_path`: invalid type: integer `5`, expected a string"},
        {"scan_path", {{"pathId", true}},
         "invalid args `pathId` for command `scan_path`: invalid type: boolean `true`, expected a string"},
        {"scan_path", {{"pathId", nullptr}},
         "invalid args `pathId` for command `scan_path`: invalid type: null, expected a string"},
        {"get_file_tree", {{"pathId", nlohmann::json::array()}},
         "invalid args `pathId` for command `get_file_tree`: invalid type: sequence, expected a string"},
        {"verify_file", {{"filePath", nlohmann::json::object()}},
         "invalid args `filePath` for command `verify_file`: invalid type: map, expected a string"},
        {"add_protected_path", nlohmann::json::array(),
         "invalid args `path` for command `add_protected_path`: command add_protected_path missing required key path"},
        {"get_events", {{"offset", -1}},
         "invalid args `offset` for command `get_events`: invalid value: integer `-1`, expected u64"},
        {"get_events", {{"limit", 2.5}},
         "invalid args `limit` for command `get_events`: invalid type: floating point `2.5`, expected u64"},
        {"get_events", {{"offset", "5"}},
         "invalid args `offset` for command `get_events`: invalid type: string \"5\", expected u64"},
        {"get_events", {{"offset", -1}, {"limit", "x"}},
         "invalid args `offset` for command `get_events`: invalid value: integer `-1`, expected u64"},
        {"login", {{"password", "p"}},
         "invalid args `email` for command `login`: command login missing required key email"},
        {"login", {{"email", "e"}, {"password", 1}},
         "invalid args `password` for command `login`: invalid type: integer `1`, expected a string"},
        {"export_report", nlohmann::json::object(),
         "invalid args `format` for command `export_report`: command export_report missing required key format"},
        {"update_settings", {{"settings", {{"autoScan", true}}}},
         "invalid args `settings` for command `update_settings`: missing field `auto_scan`"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.text) << c.command << " " << c.args.dump();
}

TEST_F(DispatchTest, BytesPayloadIsRefusedPerKey) {
    // Every key-taking command is checked against a bytes payload; the key is named in the
    // refusal.
    CommandReply reply = dispatcher_->run_now("remove_protected_path", CommandArgs::bytes());
    EXPECT_EQ(reply.text,
              "invalid args `pathId` for command `remove_protected_path`: command remove_protected_path expected a "
              "value for key pathId but the IPC call used a bytes payload");
    // A command without arguments does not look at the payload.
    EXPECT_TRUE(dispatcher_->run_now("get_settings", CommandArgs::bytes()).ok);
}

TEST_F(DispatchTest, UnknownKeysAreIgnoredAndNullOptionalsTakeDefaults) {
    // Null optionals take their defaults and unknown keys are skipped; for scan_path the id "nope"
    // reaches the command and fails there with "Path not found".
    nlohmann::json events = ok("get_events", {{"offset", nullptr}, {"limit", nullptr}, {"extra", 1}});
    EXPECT_EQ(events["total"], 0);
    EXPECT_EQ(error_of("scan_path", {{"pathId", "nope"}, {"other", 1}}), "Path not found");
}

TEST_F(DispatchTest, SharedCommandsRunWhileAnotherReaderHoldsTheLock) {
    // The test itself holds a shared lock, and both commands still finish, which shows they take
    // the lock shared.
    SharedGuard reader(shared_->lock);
    Answer first, second;
    ASSERT_TRUE(dispatcher_->dispatch("get_settings", CommandArgs{}, first.responder));
    ASSERT_TRUE(dispatcher_->dispatch("get_protected_paths", CommandArgs{}, second.responder));
    EXPECT_TRUE(first.get().ok);
    EXPECT_EQ(second.get().text, "[]");
}

TEST_F(DispatchTest, ExclusiveCommandWaitsForAHeldScanAndEmptyPathDoesNotWait) {
    // The held exclusive guard stands for a scan; update_settings cannot start until it is
    // released, and "null" is its success reply.
    auto scan = std::make_unique<ExclusiveGuard>(shared_->lock);  // a running scan
    Answer update, empty_add;
    nlohmann::json settings = nlohmann::json::parse(Settings::defaults().to_json());
    settings["auto_scan"] = true;
    ASSERT_TRUE(dispatcher_->dispatch("update_settings", CommandArgs{{{"settings", settings}}}, update.responder));
    ASSERT_TRUE(dispatcher_->dispatch("add_protected_path", CommandArgs{{{"path", ""}}}, empty_add.responder));
    // The empty path is refused before the lock is wanted.
    EXPECT_EQ(empty_add.get().text, "Path cannot be empty");
    EXPECT_FALSE(update.ready_within(100ms));
    scan.reset();
    EXPECT_EQ(update.get().text, "null");
    EXPECT_TRUE(state().settings.auto_scan);
}

// A reader sent while a scan runs, before a settings change, reads the settings
// as they were: the calls are served in the order they arrived.
TEST_F(DispatchTest, ReaderSentBeforeAWaitingWriterReadsTheOldValue) {
    auto scan = std::make_unique<ExclusiveGuard>(shared_->lock);  // a running scan
    Answer early_reader, update;
    ASSERT_TRUE(dispatcher_->dispatch("get_settings", CommandArgs{}, early_reader.responder));
    // Polls up to about 5 seconds until the reader is queued, so it is certain to arrive before
    // the writer; waiting() of 2 then confirms both are queued.
    for (int i = 0; i < 1000 && shared_->lock.waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
    nlohmann::json settings = nlohmann::json::parse(Settings::defaults().to_json());
    settings["auto_scan"] = true;
    ASSERT_TRUE(
        dispatcher_->dispatch("update_settings", CommandArgs{{{"settings", settings}}}, update.responder));
    for (int i = 0; i < 1000 && shared_->lock.waiting_writers() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(shared_->lock.waiting(), 2u);
    scan.reset();
    // The early reader still sees auto_scan false, so it ran before the queued update.
    EXPECT_EQ(nlohmann::json::parse(early_reader.get().text)["auto_scan"], false);
    EXPECT_EQ(update.get().text, "null");
}

// export_report keeps its hold on the lock while its save dialog is open, so update_settings waits
// as a writer, and a reader sent afterwards queues behind that writer instead of overtaking it.
TEST_F(DispatchTest, OpenSaveDialogHoldsBackWritersAndReadersQueuedBehindThem) {
    dialogs_.hold_dialogs();
    dialogs_.save_answer = (root_ / "report.json").string();
    Answer export_call, update, late_reader;
    ASSERT_TRUE(dispatcher_->dispatch("export_report", CommandArgs{{{"format", "json"}}}, export_call.responder));
    ASSERT_TRUE(dialogs_.wait_until_open());

    nlohmann::json settings = nlohmann::json::parse(Settings::defaults().to_json());
    ASSERT_TRUE(dispatcher_->dispatch("update_settings", CommandArgs{{{"settings", settings}}}, update.responder));
    for (int i = 0; i < 1000 && shared_->lock.waiting_writers() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(shared_->lock.waiting_writers(), 1u);
    ASSERT_TRUE(dispatcher_->dispatch("get_settings", CommandArgs{}, late_reader.responder));

    EXPECT_FALSE(update.ready_within(100ms));
    EXPECT_FALSE(late_reader.ready_within(50ms));  // queued behind the waiting writer
    dialogs_.release_dialogs();
    EXPECT_EQ(export_call.get().text, "null");
    EXPECT_EQ(update.get().text, "null");
    EXPECT_TRUE(late_reader.get().ok);
}

// Takes the exclusive lock and throws while holding it, so the guard is released only by
// unwinding.
CommandReply throwing_command(const CommandArgs&, CommandContext& context) {
    ExclusiveGuard guard(context.shared->lock);
    throw std::runtime_error("boom");
}

TEST_F(DispatchTest, ThrowingCommandAnswersAnErrorAndReleasesTheLock) {
    // A temporary table: the dispatcher keeps its own copy.
    Dispatcher dispatcher(shared_, ports(), WorkerPool::shared(), {{"throwing_command", throwing_command}});
    Answer answer;
    ASSERT_TRUE(dispatcher.dispatch("throwing_command", CommandArgs{}, answer.responder));
    // The reply is a fixed text naming the command, not the exception's message.
    EXPECT_EQ(answer.get(), CommandReply::failure("Command throwing_command failed unexpectedly"));
    // Blocks forever if the lock was left held, hanging the test.
    ExclusiveGuard free_again(shared_->lock);
}

TEST_F(DispatchTest, CallThatNoWorkerCanTakeIsAnsweredWithTheReason) {
    // The pool's thread starter always throws EAGAIN, so no worker ever starts.
    WorkerPool no_threads(
        2, [](std::move_only_function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    Dispatcher dispatcher(shared_, ports(), no_threads);
    Answer answer;
    // dispatch still takes the call and answers it with the reason, instead of leaving the
    // responder waiting.
    EXPECT_TRUE(dispatcher.dispatch("get_settings", CommandArgs{}, answer.responder));
    EXPECT_EQ(answer.get(),
              CommandReply::failure("Command get_settings could not be started: " +
                                    std::string(std::system_error(EAGAIN, std::generic_category()).what())));
    EXPECT_EQ(no_threads.started_workers(), 0u);
}

TEST(Responder, AnswersOnlyOnce) {
    int calls = 0;
    Responder responder([&](CommandReply) { ++calls; });
    // The copy shares the answered state: its late fail() is dropped and it reports answered.
    Responder copy = responder;
    responder.succeed("1");
    copy.fail("late");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(copy.answered());
}

}  // namespace
}  // namespace oh::testing
