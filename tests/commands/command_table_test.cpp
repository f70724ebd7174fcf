// The dispatcher reserves a place in the state lock's queue in the mode the
// table gives; a command whose body took the lock in another mode would lose
// its place, and one marked as not using the lock would take none.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "commands/command_test_fixture.h"
#include "commands/dispatcher.h"

namespace oh::testing {
namespace {

TEST(CommandTable, EachCommandReservesTheSpecifiedLockMode) {
    const std::map<std::string, StateAccess> expected = {
        {"initialize", StateAccess::Shared},
        {"get_protected_paths", StateAccess::Shared},
        {"add_protected_path", StateAccess::Exclusive},
        {"remove_protected_path", StateAccess::Exclusive},
        {"select_directory", StateAccess::None},
        {"scan_integrity", StateAccess::Exclusive},
        {"scan_path", StateAccess::Exclusive},
        {"verify_file", StateAccess::Shared},
        {"get_file_tree", StateAccess::Shared},
        {"get_events", StateAccess::Shared},
        {"verify_event_chain", StateAccess::Exclusive},
        {"get_settings", StateAccess::Shared},
        {"update_settings", StateAccess::Exclusive},
        {"login", StateAccess::None},
        {"logout", StateAccess::None},
        {"check_login", StateAccess::None},
        {"export_report", StateAccess::Shared},
    };
    std::map<std::string, StateAccess> table;
    for (const CommandEntry& entry : standard_commands()) table[std::string(entry.name)] = entry.access;
    EXPECT_EQ(table, expected);
}

class CommandLockModes : public CommandTest {};

// Every command, run through the dispatcher as the page runs it, takes the
// place reserved for it: none is lost to a lock call in the other mode.
TEST_F(CommandLockModes, EveryBodyTakesTheLockInItsReservedMode) {
    const fs::path tree = make_tree("docs", {{"a.txt", "a"}});
    const std::string id = protect(tree);
    ok("scan_path", {{"pathId", id}});
    dialogs_.save_answer = (root_ / "report.json").string();
    const nlohmann::json settings = ok("get_settings");
    const std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"initialize", nlohmann::json::object()},
        {"get_protected_paths", nlohmann::json::object()},
        {"add_protected_path", {{"path", (root_ / "trees").string()}}},
        {"scan_path", {{"pathId", id}}},
        {"scan_integrity", nlohmann::json::object()},
        {"verify_file", {{"filePath", (tree / "a.txt").string()}}},
        {"get_file_tree", {{"pathId", id}}},
        {"get_events", nlohmann::json::object()},
        {"verify_event_chain", nlohmann::json::object()},
        {"get_settings", nlohmann::json::object()},
        {"update_settings", {{"settings", settings}}},
        {"export_report", {{"format", "json"}}},
        {"remove_protected_path", {{"pathId", id}}},
        {"select_directory", nlohmann::json::object()},
        {"check_login", nlohmann::json::object()},
        {"logout", nlohmann::json::object()},
    };
    WorkerPool pool(2);
    Dispatcher dispatcher(shared_, ports(), pool);
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        std::promise<CommandReply> answered;
        ASSERT_TRUE(dispatcher.dispatch(name, CommandArgs{args}, Responder([&](CommandReply reply) {
                                            answered.set_value(std::move(reply));
                                        })));
        auto reply = answered.get_future();
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const CommandReply got = reply.get();
        EXPECT_TRUE(got.ok) << got.text;
        EXPECT_EQ(shared_->lock.places_lost_to_another_mode(), 0u);
        EXPECT_EQ(shared_->lock.waiting(), 0u);
    }
}

}  // namespace
}  // namespace oh::testing
