// What a scan and its alert list, through command_host as a separate process:
// an alert names the files that compromised a folder however many new files
// surround them, and a folder's first scan records its baseline without
// listing every file of it as new.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using namespace oh::reliability;

class AlertLists : public ::testing::Test {
public:
    AlertLists() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    static json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
        auto answer = host.call(cmd, args);
        EXPECT_TRUE(answer && (*answer)["ok"] == true)
            << cmd << ": " << (answer ? answer->dump() : host.errors_so_far());
        return answer ? (*answer)["value"] : json();
    }

    json last_alert_data() const {
        json last;
        for (const json& event : json::parse(read_bytes(sandbox_.data_dir() / "event_chain.json")))
            if (event["event_type"] == "security_alert") last = event["data"];
        return last;
    }

    Sandbox sandbox_;
};

TEST_F(AlertLists, TheDeletedAndModifiedFilesComeBeforeAnyNewOne) {
    const fs::path tree = sandbox_.root() / "etc";
    fs::create_directories(tree);
    for (int i = 0; i < 50; ++i) write_bytes(tree / ("doc_" + std::to_string(100 + i) + ".txt"), "doc");
    write_bytes(tree / "zz_important.conf", "allow = none");
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", tree.string()}});
    value_of(host, "scan_integrity");

    // Junk in its own folder, walked and listed before the two that matter in
    // walk order, and before them by name too.
    fs::create_directories(tree / "cache");
    for (int i = 0; i < 1500; ++i) write_bytes(tree / "cache" / ("junk_" + std::to_string(i)), "x");
    write_bytes(tree / "zz_important.conf", "allow = all");
    fs::remove(tree / "doc_107.txt");
    const json result = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(result["status"], "compromised");
    EXPECT_EQ(result["new_files"], 1500);

    const json data = last_alert_data();
    EXPECT_EQ(data["reason"], "changed");
    EXPECT_EQ(data["changed_files_total"], 1502);
    EXPECT_EQ(data["changed_files_truncated"], true);
    const json& listed = data["changed_files"];
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed[0]["path"], "doc_107.txt");
    EXPECT_EQ(listed[0]["change"], "deleted");
    EXPECT_EQ(listed[1]["path"], "zz_important.conf");
    EXPECT_EQ(listed[1]["change"], "modified");
    std::vector<std::string> junk;
    for (int i = 0; i < 1500; ++i) junk.push_back("cache/junk_" + std::to_string(i));
    std::sort(junk.begin(), junk.end());
    for (size_t i = 2; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i]["change"], "new");
        EXPECT_EQ(listed[i]["path"], junk[i - 2]);
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(AlertLists, AFirstScanListsNoFileButCountsThem) {
    std::vector<fs::path> trees;
    for (const char* name : {"one", "two"}) {
        trees.push_back(sandbox_.root() / name);
        fs::create_directories(trees.back() / "sub");
        write_bytes(trees.back() / "a.txt", "a");
        write_bytes(trees.back() / "sub" / "b.txt", "b");
        write_bytes(trees.back() / "sub" / "c.txt", "c");
    }
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", trees[0].string()}});
    const json first = value_of(host, "scan_integrity")[0];
    const std::string second_id = value_of(host, "add_protected_path", {{"path", trees[1].string()}})["id"];
    const json by_path = value_of(host, "scan_path", {{"pathId", second_id}});
    for (const json& result : {first, by_path}) {
        EXPECT_EQ(result["status"], "verified") << result;
        EXPECT_EQ(result["new_files"], 3);
        EXPECT_EQ(result["total_files"], 3);
        EXPECT_EQ(result["changed_files"], json::array());
        EXPECT_EQ(result["changed_files_truncated"], false);
    }
    // Once the baseline is there, a new file is a change to list.
    write_bytes(trees[0] / "d.txt", "d");
    const json again = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(again["new_files"], 1);
    ASSERT_EQ(again["changed_files"].size(), 1u);
    EXPECT_EQ(again["changed_files"][0]["path"], "d.txt");
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
