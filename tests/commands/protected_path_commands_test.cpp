/*
 * Tests the commands that add, list and remove protected paths, and select_directory, through
 * CommandTest's run, ok and error_of. Each test checks the reply, the events that end up in the
 * chain file, and the loaded state or the files in the data folder.
 */
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class ProtectedPathTest : public CommandTest {};

// An empty path is refused before anything is written: no chain file appears, and the paths file
// is no more present than it was before.
TEST_F(ProtectedPathTest, EmptyPathIsRefusedAndNothingIsWritten) {
    const bool list_existed = fs::exists(data_dir_ / "protected_paths.json");
    EXPECT_EQ(error_of("add_protected_path", {{"path", ""}}), "Path cannot be empty");
    EXPECT_FALSE(fs::exists(data_dir_ / "event_chain.json"));
    EXPECT_EQ(fs::exists(data_dir_ / "protected_paths.json"), list_existed);
    EXPECT_TRUE(state().protected_paths.empty());
}

TEST_F(ProtectedPathTest, AddRepliesTheNewEntryAndRecordsOneEvent) {
    fs::path dir = make_tree("docs", {{"a.txt", "a"}});
    nlohmann::json entry = ok("add_protected_path", {{"path", dir.string()}});
    EXPECT_EQ(entry["path"], dir.string());
    EXPECT_EQ(entry["file_count"], 0);
    EXPECT_EQ(entry["status"], "unknown");
    EXPECT_EQ(entry["last_scan"], nullptr);
    EXPECT_EQ(entry["merkle_root"], nullptr);
    // 36 characters is the length of a UUID in text form.
    EXPECT_EQ(entry["id"].get<std::string>().size(), 36u);

    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, EventType::PathAdded);
    EXPECT_EQ(events[0].message, "Added protected path: " + dir.string());
    EXPECT_EQ(events[0].data, (nlohmann::json{{"path", dir.string()}}));
    // The fixture's state has a signing key, so the event is signed.
    EXPECT_EQ(events[0].signature.has_value(), state().signing_key != nullptr);
}

// The duplicate check compares the text exactly, so the same folder with a trailing slash becomes
// a second entry with its own event.
TEST_F(ProtectedPathTest, SameTextTwiceIsRefusedButAnotherSpellingIsNot) {
    fs::path dir = make_tree("docs", {});
    protect(dir);
    EXPECT_EQ(error_of("add_protected_path", {{"path", dir.string()}}), "Invalid operation: Path already protected");
    protect(dir.string() + "/");
    EXPECT_EQ(chain_events().size(), 2u);
    EXPECT_EQ(ok("get_protected_paths").size(), 2u);
}

TEST_F(ProtectedPathTest, MissingPathIsNotFoundAndAFileIsAccepted) {
    std::string missing = (root_ / "nowhere").string();
    EXPECT_EQ(error_of("add_protected_path", {{"path", missing}}), "Path not found: " + missing);
    fs::path dir = make_tree("docs", {{"file.txt", "x"}});
    // protect() is used with a file here, so a single file is accepted as well as a folder.
    protect(dir / "file.txt");
}

TEST_F(ProtectedPathTest, RemoveRecordsIdBeforePathAndKeepsTheManifestFile) {
    fs::path dir = make_tree("docs", {{"a", "1"}});
    std::string id = protect(dir);
    ok("scan_path", {{"pathId", id}});
    ASSERT_TRUE(fs::exists(data_dir_ / "manifests" / (id + ".json")));

    // Removal replies null; the manifest written by the scan stays in place afterwards.
    EXPECT_EQ(run("remove_protected_path", {{"pathId", id}}).text, "null");
    EXPECT_EQ(ok("get_protected_paths"), nlohmann::json::array());
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event_type, EventType::PathRemoved);
    EXPECT_EQ(events[1].message, "Removed protected path: " + dir.string());
    EXPECT_EQ(events[1].data->dump(), nlohmann::json({{"id", id}, {"path", dir.string()}}).dump());
    // The raw chain text is checked as well, so the event data must keep id before path when
    // written.
    EXPECT_NE(read_text(data_dir_ / "event_chain.json").find("\"id\": \"" + id + "\",\n      \"path\""),
              std::string::npos);
    EXPECT_TRUE(fs::exists(data_dir_ / "manifests" / (id + ".json")));
}

TEST_F(ProtectedPathTest, RemoveUnknownIdsIsNotFound) {
    std::string id = protect(make_tree("docs", {}));
    ok("remove_protected_path", {{"pathId", id}});
    // An id already removed, an id that is not a UUID and the empty string all give the same
    // not-found text.
    for (const std::string& unknown : {id, std::string("not-an-id"), std::string()})
        EXPECT_EQ(error_of("remove_protected_path", {{"pathId", unknown}}), "Path not found: " + unknown);
    // Two events: the add and the one successful removal; failed removals add none.
    EXPECT_EQ(chain_events().size(), 2u);
}

// The chain file cannot be parsed, so the command answers a Serialization error, yet the new path
// is saved and survives a reload while the broken chain file is left as it was.
TEST_F(ProtectedPathTest, DamagedChainIsAnsweredButTheChangeStands) {
    write_text(data_dir_ / "event_chain.json", "{broken");
    fs::path dir = make_tree("docs", {});
    std::string error = error_of("add_protected_path", {{"path", dir.string()}});
    EXPECT_TRUE(error.starts_with("Serialization error: ")) << error;
    nlohmann::json list = ok("get_protected_paths");
    ASSERT_EQ(list.size(), 1u);
    reload();
    EXPECT_EQ(state().protected_paths.size(), 1u);
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "{broken");
}

TEST_F(ProtectedPathTest, SelectDirectoryAnswersTheChosenFolder) {
    struct Case {
        std::optional<std::string> chosen;
        std::string reply;
    };
    // A cancelled dialog replies null; a chosen name comes back as a JSON string with quotes
    // escaped, and the third name comes back with its byte replaced, as its expected reply shows.
    const std::vector<Case> cases = {
        {std::nullopt, "null"},
        {"/home/user/My \"Docs\"", R"("/home/user/My \"Docs\"")"},
        {std::string("/tmp/bad\xff" "name"), "\"/tmp/bad\xef\xbf\xbdname\""},
    };
    for (const Case& c : cases) {
        dialogs_.folder_answer = c.chosen;
        EXPECT_EQ(run("select_directory").text, c.reply);
    }
    ASSERT_FALSE(dialogs_.calls().empty());
    EXPECT_EQ(dialogs_.calls()[0].kind, "folder");
    EXPECT_EQ(dialogs_.calls()[0].title, "Select Directory to Protect");
    // The replaced name names no folder.
    EXPECT_EQ(error_of("add_protected_path", {{"path", "/tmp/bad\xef\xbf\xbdname"}}),
              "Path not found: /tmp/bad\xef\xbf\xbdname");
}

}  // namespace
}  // namespace oh::testing
