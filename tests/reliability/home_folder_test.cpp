// A user protects the home folder, where the program keeps its own data folder
// and key folder in their usual places: scans that find no change by the user
// stay verified and raise no alert, also when the data folder shows up a
// second time inside the home folder through a bind mount, and a change by the
// user is still found.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <string>

#include "host_process.h"

namespace {

using namespace oh::reliability;

class HomeFolder : public ::testing::Test {
protected:
    HomeFolder() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        // The folders' default places, below the home folder.
        sandbox_.set_environment("XDG_DATA_HOME", home().string() + "/.local/share");
        sandbox_.set_environment("XDG_STATE_HOME", home().string() + "/.local/state");
        sandbox_.set_environment("XDG_CONFIG_HOME", home().string() + "/.config");
        write_bytes(home() / "notes.txt", "my notes");
        fs::create_directories(home() / "projects");
        write_bytes(home() / "projects" / "plan.md", "plan");
    }

    fs::path home() const { return sandbox_.root() / "home"; }
    fs::path data_dir() const { return home() / ".local/share/ostrivan/OstrivanHalvek/data"; }

    size_t alerts() const {
        size_t count = 0;
        for (const json& event : json::parse(read_bytes(data_dir() / "event_chain.json")))
            count += event["event_type"] == "security_alert";
        return count;
    }

    Sandbox sandbox_;
};

TEST_F(HomeFolder, ScansWithoutChangesStayVerifiedAndAlertFree) {
    HostProcess host(sandbox_);
    auto added = host.call("add_protected_path", {{"path", home().string()}});
    ASSERT_TRUE(added && (*added)["ok"] == true) << (added ? added->dump() : host.errors_so_far());
    ASSERT_TRUE(fs::is_directory(home() / ".config/net.ostrivan.halvek"));
    for (int scan = 0; scan < 3; ++scan) {
        auto scanned = host.call("scan_integrity");
        ASSERT_TRUE(scanned && (*scanned)["ok"] == true) << (scanned ? scanned->dump() : "no reply");
        const json& result = (*scanned)["value"][0];
        EXPECT_EQ(result["status"], "verified") << "scan " << scan << ": " << result["changed_files"];
        EXPECT_EQ(result["total_files"], 2);
    }
    write_bytes(home() / "notes.txt", "changed by someone");
    auto changed = host.call("scan_integrity");
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ((*changed)["value"][0]["status"], "compromised");
    const json& listed = (*changed)["value"][0]["changed_files"];
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["path"], "notes.txt");
    EXPECT_EQ(listed[0]["change"], "modified");
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(alerts(), 1u);
}

// The data folder mounted a second time inside the home folder is the same
// folder, told by its identity, not by its path.
TEST_F(HomeFolder, TheDataFolderMountedAgainInsideIsLeftOutToo) {
    {
        HostProcess first(sandbox_);
        ASSERT_EQ((*first.call("add_protected_path", {{"path", home().string()}}))["ok"], true);
        EXPECT_EQ(first.finish(), 0);
    }
    const fs::path mirror = home() / "projects" / "mirror";
    fs::create_directories(mirror);
    const std::string data_text = data_dir().string();
    const std::string mirror_text = mirror.string();
    HostProcess host(sandbox_, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(data_text.c_str(), mirror_text.c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
    });
    auto first_scan = host.call("scan_integrity");
    if (!first_scan) {
        if (host.finish() == 77) GTEST_SKIP() << "no bind mount on this machine";
        FAIL() << "the host did not start";
    }
    for (int scan = 0; scan < 3; ++scan) {
        auto scanned = scan == 0 ? first_scan : host.call("scan_integrity");
        ASSERT_TRUE(scanned && (*scanned)["ok"] == true) << (scanned ? scanned->dump() : "no reply");
        const json& result = (*scanned)["value"][0];
        EXPECT_EQ(result["status"], "verified") << "scan " << scan << ": " << result["changed_files"];
        EXPECT_EQ(result["total_files"], 2);
    }
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(alerts(), 0u);
}

}  // namespace
