// The program's own folders and files reached through a second mount or a
// link, through command_host as a separate process: a bind mount of manifests/
// can't be protected and is not walked inside a protected folder; a report
// saved onto a bind mount of a manifest or of the live event chain is refused
// and writes nothing; links in a protected folder to the event chain and to the
// data-protection key are left out, so they raise no alarm and the key's hash
// never lands in a manifest.
//
// Bind mounts need root (CAP_SYS_ADMIN). The test process takes a private mount
// namespace of its own first, so its mounts are seen by the hosts it starts and
// by nothing else on the machine; each is unmounted when its test ends, passed
// or not.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/crypto/digest.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

// Whether this process has a private mount namespace, and why not.
const std::string& private_mounts_refusal() {
    static const std::string refusal = []() -> std::string {
        if (::geteuid() != 0)
            return "bind mounts need root; this test runs as uid " + std::to_string(::geteuid());
        if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return {};
    }();
    return refusal;
}

class OwnFiles : public ::testing::Test {
protected:
    OwnFiles() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        tree_ = sandbox_.root() / "docs";
        fs::create_directories(tree_);
        write_bytes(tree_ / "a.txt", "a");
        write_bytes(tree_ / "b.txt", "b");
        outside_ = sandbox_.root() / "outside";
        fs::create_directories(outside_);
    }

    void TearDown() override { unmount_all(); }

    void unmount_all() {
        for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount)
            EXPECT_EQ(::umount2(mount->c_str(), MNT_DETACH), 0) << *mount << ": " << std::strerror(errno);
        mounts_.clear();
    }

    void need_bind_mounts() {
        if (!private_mounts_refusal().empty()) GTEST_SKIP() << private_mounts_refusal();
    }

    // Mounts `source` a second time at `target` (a folder or a file, made if missing).
    void bind(const fs::path& source, const fs::path& target) {
        if (!fs::exists(target)) {
            if (fs::is_directory(source))
                fs::create_directories(target);
            else
                write_bytes(target, "");
        }
        ASSERT_EQ(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0)
            << source << " on " << target << ": " << std::strerror(errno);
        mounts_.push_back(target);
    }

    static json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
        auto answer = host.call(cmd, args);
        EXPECT_TRUE(answer && (*answer)["ok"] == true)
            << cmd << ": " << (answer ? answer->dump() : host.errors_so_far());
        return answer && (*answer)["ok"] == true ? (*answer)["value"] : json();
    }

    // Protects the tree and scans it once, so that a manifest is there.
    std::string protect_and_scan(HostProcess& host) {
        const std::string id = value_of(host, "add_protected_path", {{"path", tree_.string()}})["id"];
        EXPECT_EQ(value_of(host, "scan_integrity")[0]["status"], "verified");
        return id;
    }

    size_t alerts() const {
        size_t count = 0;
        for (const json& event : json::parse(read_bytes(sandbox_.data_dir() / "event_chain.json")))
            count += event["event_type"] == "security_alert";
        return count;
    }

    std::string data_refusal(const std::string& kind_of_refusal) const {
        if (kind_of_refusal == "protect")
            return "Invalid operation: The program's data folder and what it holds cannot be protected: " +
                   sandbox_.data_dir().string();
        return "The report cannot be written into the program's data folder: " + sandbox_.data_dir().string();
    }

    Sandbox sandbox_;
    fs::path tree_;
    fs::path outside_;
    std::vector<fs::path> mounts_;
};

TEST_F(OwnFiles, ABindMountOfTheManifestsFolderIsRefusedAndNotWalked) {
    need_bind_mounts();
    HostProcess host(sandbox_);
    protect_and_scan(host);
    bind(sandbox_.data_dir() / "manifests", tree_ / "mirror");
    bind(sandbox_.data_dir() / "manifests", outside_ / "manifests-again");

    for (const fs::path& path : {outside_ / "manifests-again", tree_ / "mirror"}) {
        auto answer = host.call("add_protected_path", {{"path", path.string()}});
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["ok"], false) << path;
        EXPECT_EQ((*answer)["error"], data_refusal("protect")) << path;
    }
    EXPECT_EQ(value_of(host, "get_protected_paths").size(), 1u);
    // The manifest in the mirror is rewritten by every scan: walked, it would
    // be new at the first scan and modified at every later one.
    for (int scan = 0; scan < 3; ++scan) {
        const json result = value_of(host, "scan_integrity")[0];
        EXPECT_EQ(result["status"], "verified") << "scan " << scan << ": " << result["changed_files"];
        EXPECT_EQ(result["total_files"], 2) << "scan " << scan;
        EXPECT_EQ(result["new_files"], 0) << "scan " << scan;
    }
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(alerts(), 0u);
}

TEST_F(OwnFiles, AReportOntoABindMountOfAManifestOrOfTheLiveChainIsRefused) {
    need_bind_mounts();
    std::string id;
    {
        HostProcess host(sandbox_);
        id = protect_and_scan(host);
        EXPECT_EQ(host.finish(), 0);
    }
    const fs::path manifest = sandbox_.data_dir() / "manifests" / (id + ".json");
    const fs::path chain = sandbox_.data_dir() / "event_chain.json";
    struct Case {
        std::string name;
        fs::path source;
    };
    for (const Case& c : {Case{"a manifest", manifest}, Case{"the live event chain", chain}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = outside_ / ("report-onto-" + c.source.filename().string());
        sandbox_.set_environment("OSTRIVAN_TEST_SAVE_PATH", target.string());
        HostProcess host(sandbox_);
        // Mounted once the start has written the chain: every write replaces
        // the file, and the mount shows the file it was made on.
        ASSERT_TRUE(host.call("get_settings"));
        bind(c.source, target);
        const std::string chain_before = read_bytes(chain);
        const std::string manifest_before = read_bytes(manifest);
        for (const char* format : {"json", "txt"}) {
            auto answer = host.call("export_report", {{"format", format}});
            ASSERT_TRUE(answer);
            EXPECT_EQ((*answer)["ok"], false) << format << ": " << answer->dump();
            EXPECT_EQ((*answer)["error"], data_refusal("export")) << format;
        }
        EXPECT_EQ(read_bytes(chain), chain_before);
        EXPECT_EQ(read_bytes(manifest), manifest_before);
        EXPECT_EQ(value_of(host, "verify_event_chain")["valid"], true);
        EXPECT_EQ(host.finish(), 0);
        // Every later start still reads its state.
        HostProcess again(sandbox_);
        EXPECT_EQ(value_of(again, "scan_integrity")[0]["status"], "verified");
        EXPECT_EQ(again.finish(), 0);
        unmount_all();
    }
}

// No mount needed: links are anyone's to make.
TEST_F(OwnFiles, LinksToTheChainAndTheKeyInAProtectedFolderAreLeftOut) {
    const fs::path key = sandbox_.root() / "config" / "net.ostrivan.halvek" / "data_protection.key";
    fs::create_symlink(sandbox_.data_dir() / "event_chain.json", tree_ / "chain-link");
    fs::create_symlink(key, tree_ / "key-link");
    fs::create_directories(tree_ / "deep");
    fs::create_symlink(fs::relative(key, tree_ / "deep"), tree_ / "deep" / "relative-key-link");
    HostProcess host(sandbox_);
    const std::string id = protect_and_scan(host);
    ASSERT_TRUE(fs::is_regular_file(key));
    for (int scan = 0; scan < 3; ++scan) {
        const json result = value_of(host, "scan_integrity")[0];
        EXPECT_EQ(result["status"], "verified") << "scan " << scan << ": " << result["changed_files"];
        EXPECT_EQ(result["total_files"], 2) << "scan " << scan;
        EXPECT_EQ(result["errors"], json::array()) << "scan " << scan;
    }
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(alerts(), 0u);
    const std::string manifest = read_bytes(sandbox_.data_dir() / "manifests" / (id + ".json"));
    EXPECT_EQ(manifest.find(oh::sha256_hex(read_bytes(key))), std::string::npos);
    std::vector<std::string> names;
    for (const json& entry : json::parse(manifest)) names.push_back(entry["relative_path"]);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
