// A full disk while a scan records what it found: command_host runs with
// SIGXFSZ ignored, and a file size limit set on the running process makes the
// chain or the manifest write fail with EFBIG, as a full disk fails it. Once
// the limit is gone, the next scan (in the same run or after a restart)
// reports the change again and its alert reaches the chain.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/events/chain_event.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

class LostChangeFaults : public ::testing::Test {
protected:
    LostChangeFaults() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // A folder whose path is long (about 2,500 bytes), so that its alert, which
    // names it twice, is far larger than a scan_started event; and enough files
    // that its manifest is far larger than the chain.
    fs::path make_tree() {
        fs::path tree = sandbox_.root();
        for (int depth = 0; depth < 12; ++depth) tree /= std::string(200, static_cast<char>('a' + depth));
        fs::create_directories(tree);
        for (int i = 0; i < 40; ++i)
            write_bytes(tree / ("f" + std::to_string(i) + ".txt"), "content " + std::to_string(i));
        return tree;
    }

    static size_t alerts_in(const fs::path& chain) {
        auto events = oh::chain_events_from_json(read_bytes(chain));
        EXPECT_TRUE(events.has_value());
        size_t count = 0;
        for (const oh::ChainEvent& event : events.value_or(std::vector<oh::ChainEvent>{}))
            count += event.event_type == oh::EventType::SecurityAlert;
        return count;
    }

    Sandbox sandbox_;
};

// The soft limit only, so that it can be lifted again without privilege.
void limit_file_size(pid_t pid, rlim_t bytes) {
    rlimit limit{bytes, RLIM_INFINITY};
    ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr), 0);
}

TEST_F(LostChangeFaults, AFullDiskWhileRecordingLosesNoChange) {
    enum class Stage { Alert, Manifest };
    struct Case {
        std::string name;
        std::string command;
        Stage stage;
        bool restart;
    };
    std::vector<Case> cases;
    for (const char* command : {"scan_path", "scan_integrity"})
        for (Stage stage : {Stage::Alert, Stage::Manifest})
            for (bool restart : {false, true})
                cases.push_back({std::string(command) + (stage == Stage::Alert ? ", alert" : ", manifest") +
                                     (restart ? ", restart" : ", same run"),
                                 command, stage, restart});
    const auto ignore_file_size_signal = [] { ::signal(SIGXFSZ, SIG_IGN); };
    const std::string too_large = oh::AppError::from_errno(EFBIG).display();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox_.data_dir());
        const fs::path tree = make_tree();
        const fs::path chain = sandbox_.data_dir() / "event_chain.json";
        auto host = std::make_unique<HostProcess>(sandbox_, ignore_file_size_signal);
        auto added = host->call("add_protected_path", {{"path", tree.string()}});
        ASSERT_TRUE(added && (*added)["ok"] == true) << (added ? added->dump() : host->errors_so_far());
        const json args = {{"pathId", (*added)["value"]["id"]}};
        ASSERT_EQ((*host->call(c.command, args))["ok"], true);
        write_bytes(tree / "f7.txt", "changed");

        const size_t chain_size = fs::file_size(chain);
        const size_t manifest_size = fs::file_size(sandbox_.data_dir() / "manifests" /
                                                   ((*added)["value"]["id"].get<std::string>() + ".json"));
        ASSERT_GT(manifest_size, chain_size + 40'000) << "the tree must make the manifest the larger file";
        // Alert: room for a full scan's scan_started (some 600 bytes), none for
        // an alert. Manifest: room for every event, none for the manifest.
        const size_t limit = c.stage == Stage::Manifest ? manifest_size - 20'000
                             : c.command == "scan_path" ? chain_size
                                                        : chain_size + 2'000;
        limit_file_size(host->pid(), limit);
        auto failed = host->call(c.command, args);
        ASSERT_TRUE(failed.has_value()) << host->errors_so_far();
        EXPECT_EQ((*failed)["ok"], false) << *failed;
        EXPECT_EQ((*failed)["error"], too_large);
        limit_file_size(host->pid(), RLIM_INFINITY);
        if (c.restart) {
            EXPECT_EQ(host->finish(), 0);
            host = std::make_unique<HostProcess>(sandbox_);
        }
        const size_t alerts_before = alerts_in(chain);

        auto again = host->call(c.command, args);
        ASSERT_TRUE(again && (*again)["ok"] == true) << (again ? again->dump() : host->errors_so_far());
        const json result = (*again)["value"].is_array() ? (*again)["value"][0] : (*again)["value"];
        EXPECT_EQ(result["status"], "compromised");
        EXPECT_EQ(result["modified_files"], 1);
        EXPECT_EQ(alerts_in(chain), alerts_before + 1);
        EXPECT_EQ(host->finish(), 0);
    }
}

}  // namespace
