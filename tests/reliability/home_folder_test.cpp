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

// The program's own folders, and anything in them, reached by any name: none
// can be protected, and a refusal saves nothing and writes no event. The home
// folder that holds them stays fine (above).
TEST_F(HomeFolder, TheProgramsOwnFoldersCannotBeProtected) {
    HostProcess host(sandbox_);
    ASSERT_TRUE(host.call("get_settings"));
    const fs::path key_folder = home() / ".config/net.ostrivan.halvek";
    fs::create_directories(data_dir() / "manifests");  // as the first scan leaves it
    fs::create_directory_symlink(data_dir() / "manifests", home() / "shortcut");
    const size_t events = json::parse(read_bytes(data_dir() / "event_chain.json")).size();
    const std::string data_refusal =
        "Invalid operation: The program's data folder and what it holds cannot be protected: " +
        data_dir().string();
    const std::string key_refusal =
        "Invalid operation: The program's data-protection key folder and what it holds cannot be "
        "protected: " +
        key_folder.string();
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {data_dir(), data_refusal},
        {data_dir() / "manifests", data_refusal},
        {data_dir() / "event_chain.json", data_refusal},
        {data_dir().string() + "/../data/", data_refusal},
        {home() / "shortcut", data_refusal},
        {key_folder, key_refusal},
    };
    for (const auto& [path, refusal] : cases) {
        auto answer = host.call("add_protected_path", {{"path", path.string()}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, (json{{"id", (*answer)["id"]}, {"ok", false}, {"error", refusal}})) << path;
    }
    auto listed = host.call("get_protected_paths");
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["value"], json::array());
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(json::parse(read_bytes(data_dir() / "event_chain.json")).size(), events);
    EXPECT_FALSE(fs::exists(data_dir() / "protected_paths.json") &&
                 json::parse(read_bytes(data_dir() / "protected_paths.json")).size() > 0);
}

}  // namespace
