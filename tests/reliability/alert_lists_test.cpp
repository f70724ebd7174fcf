// What a scan and its alert list, through command_host as a separate process:
// an alert names the files that compromised a folder however many changes of
// another kind surround them (each kind present gets a fair share of the
// names), the reply's long list keeps the modified and deleted files however
// many new files there are, and a folder's first scan records its baseline
// without listing every file of it as new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

    // The alert's names of one kind of change.
    static std::vector<std::string> named(const json& data, const std::string& change) {
        std::vector<std::string> paths;
        for (const json& listed : data["changed_files"])
            if (listed["change"] == change) paths.push_back(listed["path"]);
        return paths;
    }

    Sandbox sandbox_;
};

// Many tiny files, quickly: one open and one write each, no process per file.
void write_tiny_files(const fs::path& folder, const std::string& prefix, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string name = (folder / (prefix + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
    }
}

// Ten files and a target; 150 junk files come and are scanned (new files alone:
// verified, no alert); then the junk goes and the target is modified. The
// alert names the target beside 99 of the deleted junk files.
TEST_F(AlertLists, DeletedJunkLeavesTheModifiedFileItsName) {
    const fs::path tree = sandbox_.root() / "etc";
    fs::create_directories(tree);
    for (int i = 0; i < 10; ++i) write_bytes(tree / ("file_" + std::to_string(i)), "file");
    write_bytes(tree / "target.conf", "allow = none");
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", tree.string()}});
    value_of(host, "scan_integrity");
    write_tiny_files(tree / "junk", "junk_", 150);
    const json with_junk = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(with_junk["status"], "verified");
    EXPECT_EQ(with_junk["new_files"], 150);
    EXPECT_EQ(last_alert_data(), json());

    fs::remove_all(tree / "junk");
    write_bytes(tree / "target.conf", "allow = all");
    const json result = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(result["status"], "compromised");
    const json data = last_alert_data();
    EXPECT_EQ(data["changed_files_total"], 151);
    EXPECT_EQ(data["changed_files"].size(), 100u);
    EXPECT_EQ(named(data, "modified"), std::vector<std::string>{"target.conf"});
    std::vector<std::string> junk;
    for (int i = 0; i < 150; ++i) junk.push_back("junk/junk_" + std::to_string(i));
    std::sort(junk.begin(), junk.end());
    junk.resize(99);
    EXPECT_EQ(named(data, "deleted"), junk);
    EXPECT_EQ(data["changed_files"][0]["change"], "deleted");
    EXPECT_EQ(data["changed_files"][99]["change"], "modified");
    EXPECT_EQ(host.finish(), 0);
}

// 150 junk files modified beside one deleted file and one planted file: each
// of the three kinds is named, the junk takes what the others leave.
TEST_F(AlertLists, ModifiedJunkLeavesTheDeletedAndTheNewFileTheirNames) {
    const fs::path tree = sandbox_.root() / "etc";
    write_tiny_files(tree / "junk", "junk_", 150);
    write_bytes(tree / "passwd", "root");
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", tree.string()}});
    value_of(host, "scan_integrity");

    for (int i = 0; i < 150; ++i) write_bytes(tree / "junk" / ("junk_" + std::to_string(i)), "junk again");
    fs::remove(tree / "passwd");
    write_bytes(tree / "zz_planted.so", "payload");
    const json result = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(result["status"], "compromised");
    const json data = last_alert_data();
    EXPECT_EQ(data["changed_files_total"], 152);
    EXPECT_EQ(data["changed_files"].size(), 100u);
    EXPECT_EQ(named(data, "deleted"), std::vector<std::string>{"passwd"});
    EXPECT_EQ(named(data, "new"), std::vector<std::string>{"zz_planted.so"});
    EXPECT_EQ(named(data, "modified").size(), 98u);
    EXPECT_EQ(host.finish(), 0);
}

// 100,980 new files beside 3 modified and 3 deleted: the reply's list is cut
// at 100,000 and still holds all six.
TEST_F(AlertLists, TheRepliesCapKeepsTheModifiedAndDeletedFiles) {
    const fs::path tree = sandbox_.root() / "srv";
    fs::create_directories(tree / "kept");
    for (int i = 0; i < 3; ++i) {
        write_bytes(tree / "kept" / ("changed_" + std::to_string(i)), "before");
        write_bytes(tree / "kept" / ("gone_" + std::to_string(i)), "gone");
    }
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", tree.string()}});
    value_of(host, "scan_integrity");

    for (int folder = 0; folder < 101; ++folder)
        write_tiny_files(tree / ("new_" + std::to_string(folder)), "n", folder < 100 ? 1000 : 980);
    for (int i = 0; i < 3; ++i) {
        write_bytes(tree / "kept" / ("changed_" + std::to_string(i)), "after");
        fs::remove(tree / "kept" / ("gone_" + std::to_string(i)));
    }
    const json result = value_of(host, "scan_integrity")[0];
    EXPECT_EQ(result["status"], "compromised");
    EXPECT_EQ(result["new_files"], 100980);
    EXPECT_EQ(result["modified_files"], 3);
    EXPECT_EQ(result["deleted_files"], 3);
    EXPECT_EQ(result["changed_files_truncated"], true);
    const json& listed = result["changed_files"];
    EXPECT_EQ(listed.size(), 100000u);
    std::vector<std::string> weighty;
    size_t added = 0;
    for (const json& change : listed) {
        if (change["change"] == "new")
            ++added;
        else
            weighty.push_back(change["change"].get<std::string>() + " " + change["path"].get<std::string>());
    }
    std::sort(weighty.begin(), weighty.end());
    EXPECT_EQ(weighty, (std::vector<std::string>{"deleted kept/gone_0", "deleted kept/gone_1",
                                                 "deleted kept/gone_2", "modified kept/changed_0",
                                                 "modified kept/changed_1", "modified kept/changed_2"}));
    EXPECT_EQ(added, 99994u);
    // Deleted files still come last, as in a list that is not cut.
    EXPECT_EQ(listed.back()["change"], "deleted");
    EXPECT_EQ(host.finish(), 0);
}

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
