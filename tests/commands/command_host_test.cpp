// Drives build/command_host as a separate process through whole sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using oh::reliability::HostProcess;
using oh::reliability::read_bytes;
using oh::reliability::Sandbox;

// The reply to one request, or a failure of the test when none came.
json call(HostProcess& host, const std::string& id, const std::string& cmd,
          const json& args = json::object()) {
    // Returns the reply, or an empty JSON value after recording a failure, so later field checks
    // fail instead of crashing.
    auto answer = host.call_as(id, cmd, args);
    if (!answer) ADD_FAILURE() << "no reply from command_host to " << cmd;
    return answer.value_or(json());
}

class CommandHostTest : public ::testing::Test {
protected:
    // One sandbox per test, named after the test.
    Sandbox sandbox_{std::string("host_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Valid because sandbox_ is declared, and so built, before these members.
    const fs::path& root_ = sandbox_.root();
    const fs::path data_dir_ = sandbox_.data_dir();
};

TEST_F(CommandHostTest, WholeSessionFromAddingAFolderToTheReport) {
    fs::path docs = root_ / "docs";
    fs::create_directories(docs / "sub");
    std::ofstream(docs / "a.txt") << "alpha";
    std::ofstream(docs / "sub" / "b.txt") << "beta";
    fs::path report = root_ / "report.json";
    // The host takes its dialog answers for the folder and the save file from these variables,
    // which is why the selected folder equals docs.
    sandbox_.set_environment("OSTRIVAN_TEST_FOLDER", docs.string());
    sandbox_.set_environment("OSTRIVAN_TEST_SAVE_PATH", report.string());
    HostProcess host(sandbox_);

    json selected = call(host, "1", "select_directory");
    ASSERT_EQ(selected["ok"], true) << selected;
    EXPECT_EQ(selected["value"], docs.string());

    json added = call(host, "2", "add_protected_path", {{"path", selected["value"]}});
    ASSERT_EQ(added["ok"], true) << added;
    // Kept to match the report's path entry and the manifest file name at the end.
    const std::string id = added["value"]["id"];

    json first = call(host, "3", "scan_integrity");
    ASSERT_EQ(first["ok"], true) << first;
    ASSERT_EQ(first["value"].size(), 1u);
    EXPECT_EQ(first["value"][0]["status"], "verified");
    EXPECT_EQ(first["value"][0]["new_files"], 2);

    // Overwrites one of the two files, so the next scan finds exactly one change.
    std::ofstream(docs / "sub" / "b.txt") << "tampered";
    json second = call(host, "4", "scan_integrity");
    ASSERT_EQ(second["ok"], true) << second;
    EXPECT_EQ(second["value"][0]["status"], "compromised");
    EXPECT_EQ(second["value"][0]["modified_files"], 1);

    json verify = call(host, "5", "verify_file", {{"filePath", (docs / "sub" / "b.txt").string()}});
    EXPECT_EQ(verify["value"]["verified"], true);  // the baseline moved on with the scan

    json chain = call(host, "6", "verify_event_chain");
    EXPECT_EQ(chain["value"]["valid"], true) << chain;

    json exported = call(host, "7", "export_report", {{"format", "json"}});
    // The export replies with a null value; the report itself goes to the save path set above.
    EXPECT_EQ(exported, (json{{"id", "7"}, {"ok", true}, {"value", nullptr}}));

    json initialize = call(host, "8", "initialize");
    EXPECT_EQ(initialize["value"]["state"]["integrity_status"], "compromised");
    EXPECT_EQ(initialize["value"]["state"]["event_chain_valid"], true);

    // An unknown command and a plugin command refused by the access list fail with different
    // texts.
    EXPECT_EQ(call(host, "9", "no_such_command")["error"], "Command no_such_command not found");
    EXPECT_EQ(call(host, "10", "plugin:fs|read_file")["error"],
              "Command plugin:fs|read_file not allowed by ACL");
    // A line that is not JSON still gets a reply, with a null id since none could be read.
    host.send_line("{not json");
    json bad = host.reply().value_or(json());
    EXPECT_EQ(bad["id"], nullptr);
    EXPECT_EQ(bad["ok"], false);

    std::string rest, errors;
    // Exit status 0 and no unread output mean every request was answered; standard error carries a
    // record of each dialog opened.
    EXPECT_EQ(host.finish(&rest, &errors), 0);
    EXPECT_EQ(rest, "");
    EXPECT_NE(errors.find(R"({"dialog": "folder", "title": "Select Directory to Protect", "default_name": null})"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(R"({"dialog": "save", "title": "Save Integrity Report", "default_name": "ostrivan_report_)"),
              std::string::npos)
        << errors;

    json report_json = json::parse(read_bytes(report));
    EXPECT_EQ(report_json["integrity_status"], "compromised");
    ASSERT_EQ(report_json["protected_paths"].size(), 1u);
    EXPECT_EQ(report_json["protected_paths"][0]["id"], id);
    EXPECT_TRUE(report_json["last_scan_time"].is_string());

    std::vector<std::string> kinds;
    for (const json& event : json::parse(read_bytes(data_dir_ / "event_chain.json")))
        kinds.push_back(event["event_type"]);
    // The second scan adds a security_alert between its start and completion events.
    EXPECT_EQ(kinds, (std::vector<std::string>{"app_start", "path_added", "scan_started", "scan_completed",
                                               "scan_started", "security_alert", "scan_completed",
                                               "chain_verified"}));
    EXPECT_TRUE(fs::exists(data_dir_ / "manifests" / (id + ".json")));
}

TEST_F(CommandHostTest, ConcurrentRequestsAreAllAnsweredOnceAndCancelledDialogsAnswerNull) {
    HostProcess host(sandbox_);
    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i)
        host.send({{"id", i}, {"cmd", i % 4 == 0 ? "scan_integrity" : i % 4 == 1 ? "get_settings" : "get_events"}});
    host.send({{"id", "dialog"}, {"cmd", "select_directory"}});
    host.send({{"id", "no-args"}, {"cmd", "scan_path"}});
    std::set<json> seen;
    // Replies may come in any order, so they are matched by id; 42 distinct ids mean each request
    // got exactly one reply.
    for (int i = 0; i < kRequests + 2; ++i) {
        json answer = host.reply().value_or(json());
        ASSERT_TRUE(answer.is_object());
        EXPECT_TRUE(seen.insert(answer["id"]).second) << answer;
        if (answer["id"] == "dialog") {
            // This sandbox sets no folder answer, and the dialog reply is null.
            EXPECT_EQ(answer["value"], nullptr);
        }
        if (answer["id"] == "no-args") {
            EXPECT_EQ(answer["error"],
                      "invalid args `pathId` for command `scan_path`: command scan_path missing required key pathId");
        }
    }
    EXPECT_EQ(host.finish(), 0);
}

// The host hands the argument text to the same reader the window uses: its
// nesting limit, its number rules and its failure texts, placed in that text.
TEST_F(CommandHostTest, ArgumentsAreReadAsTheWindowReadsThem) {
    // 200 nested arrays, deeper than the reader allows.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    struct Case {
        std::string args;
        std::string cmd;
        std::string error;
    };
    // -0 is read as the float -0.0 and refused for an unsigned offset; the repeated key gives
    // "Path not found" rather than a type error, so the later value, "b", is the one used.
    const std::vector<Case> cases = {
        {R"({"offset": -0})", "get_events",
         "invalid args `offset` for command `get_events`: invalid type: floating point `-0.0`, expected u64"},
        {"{\"x\": " + deep + "}", "get_settings",
         "invalid arguments for command get_settings: recursion limit exceeded at line 1 column 133"},
        {R"({"pathId": 5, "pathId": "b"})", "scan_path", "Path not found"},
    };
    HostProcess host(sandbox_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 40));
        // Built as raw text, so the -0, the depth and the repeated key reach the host exactly as
        // written.
        host.send_line(R"({"id": 1, "cmd": ")" + c.cmd + R"(", "args": )" + c.args + "}");
        json answer = host.reply().value_or(json());
        EXPECT_EQ(answer, (json{{"id", 1}, {"ok", false}, {"error", c.error}}));
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(CommandHostTest, FailedStartEndsWithStatus101) {
    fs::create_directories(data_dir_);
    // Settings with no fields make the state fail to load, so the host exits with 101 before
    // reading any request and writes nothing to standard output.
    std::ofstream(data_dir_ / "settings.json") << "{}";
    HostProcess host(sandbox_);
    std::string output, errors;
    EXPECT_EQ(host.finish(&output, &errors), 101);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "Failed to initialize app state: Serialization(\"missing field `auto_scan` at line 1 column 2\")\n");
}

}  // namespace
