// A scan's save cut at every rename into the data folder, just before and
// just after it: command_host runs with a preloaded shim that SIGKILLs it
// there, then a fresh start scans again. That scan never finds the baseline
// missing or altered, and a modified file the killed scan found is reported
// again or already named by an alert in the chain. For a first scan, a rescan
// that finds a new file and a rescan that finds a modified file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/events/chain_event.h"
#include "host_process.h"

#ifndef OH_FAULT_SHIM
#error "OH_FAULT_SHIM must name the preloaded fault shim"
#endif

namespace {

using namespace oh::reliability;

constexpr int kFiles = 6;
constexpr const char* kModified = "f2.txt";
// Far more renames than one start and one scan make.
constexpr int kMostRenames = 40;

struct Scenario {
    const char* name;
    bool scanned_before;
    std::function<void(const fs::path& tree)> change;  // between the last scan and the killed one
    bool modifies;
};

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"first scan", false, [](const fs::path&) {}, false},
        {"rescan finding a new file", true, [](const fs::path& tree) { write_bytes(tree / "added.txt", "new"); },
         false},
        {"rescan finding a modified file", true,
         [](const fs::path& tree) { write_bytes(tree / "inner" / kModified, "changed content"); }, true},
    };
    return all;
}

json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
    auto answer = host.call(cmd, args);
    EXPECT_TRUE(answer && (*answer)["ok"] == true)
        << cmd << ": " << (answer ? answer->dump() : "no answer: " + host.errors_so_far());
    return answer ? (*answer)["value"] : json();
}

std::vector<oh::ChainEvent> security_alerts(const Sandbox& sandbox) {
    auto events = oh::chain_events_from_json(read_bytes(sandbox.data_dir() / "event_chain.json"));
    EXPECT_TRUE(events.has_value()) << (events ? "" : events.error().display());
    std::vector<oh::ChainEvent> alerts;
    if (events)
        for (oh::ChainEvent& event : *events)
            if (event.event_type == oh::EventType::SecurityAlert) alerts.push_back(std::move(event));
    return alerts;
}

bool names_modified_file(const json& changed_files) {
    for (const json& change : changed_files) {
        const std::string path = change.value("path", "");
        if (change.value("change", "") == "modified" && path.ends_with(kModified)) return true;
    }
    return false;
}

class BaselineCrash : public ::testing::Test {
protected:
    BaselineCrash() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // A fresh data folder and tree as the scenario has them before the killed scan.
    void prepare(const Scenario& scenario) {
        fs::remove_all(sandbox_.root() / "share");
        tree_ = sandbox_.root() / "tree";
        fs::remove_all(tree_);
        fs::create_directories(tree_ / "inner");
        for (int i = 0; i < kFiles; ++i)
            write_bytes(tree_ / (i % 2 ? "." : "inner") / ("f" + std::to_string(i) + ".txt"), "content " + std::to_string(i));
        HostProcess host(sandbox_);
        value_of(host, "add_protected_path", {{"path", tree_.string()}});
        if (scenario.scanned_before) value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
        scenario.change(tree_);
    }

    // One full scan by a host killed at the `count`th rename into the data
    // folder; false when the scan was answered (it made fewer renames).
    bool scan_killed_at(int count, const char* when) {
        std::optional<json> answer;
        const int status = scan_with_shim(count, when, answer);
        if (answer) {
            EXPECT_EQ((*answer)["ok"], true) << *answer;
            EXPECT_EQ(status, 0);
            return false;
        }
        EXPECT_EQ(status, -SIGKILL) << "the host ended without an answer, but not by the kill";
        return true;
    }

    // The host's exit status; `answer` is the scan's reply, if any.
    int scan_with_shim(int count, const char* when, std::optional<json>& answer) {
        sandbox_.set_environment("LD_PRELOAD", OH_FAULT_SHIM);
        sandbox_.set_environment("OH_KILL_AT_RENAME_FOLDER", sandbox_.data_dir().string());
        sandbox_.set_environment("OH_KILL_AT_RENAME_COUNT", std::to_string(count));
        sandbox_.set_environment("OH_KILL_AT_RENAME_WHEN", when);
        HostProcess host(sandbox_);
        for (const char* key : {"LD_PRELOAD", "OH_KILL_AT_RENAME_FOLDER", "OH_KILL_AT_RENAME_COUNT",
                                "OH_KILL_AT_RENAME_WHEN"})
            sandbox_.unset_environment(key);
        answer = host.call("scan_integrity");
        return host.finish();
    }

    // The start and scan after the kill.
    void expect_no_false_alarm_and_no_lost_change(const Scenario& scenario) {
        HostProcess host(sandbox_);
        const json results = value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
        ASSERT_TRUE(results.is_array() && results.size() == 1) << results.dump();
        const json& result = results[0];
        bool modification_named = false;
        for (const oh::ChainEvent& alert : security_alerts(sandbox_)) {
            const json data = alert.data.value_or(json::object());
            EXPECT_FALSE(data.contains("baseline")) << "a baseline alarm after the crash: " << data.dump();
            const std::string reason = data.value("reason", "");
            EXPECT_TRUE(reason != "baseline_missing" && reason != "baseline_altered") << data.dump();
            if (names_modified_file(data.value("changed_files", json::array()))) modification_named = true;
        }
        if (scenario.modifies) {
            EXPECT_TRUE(modification_named) << "no alert names the modified file";
            if (result["modified_files"] != 0) {
                EXPECT_EQ(result["status"], "compromised") << result.dump();
            }
        } else {
            EXPECT_EQ(result["status"], "verified") << result.dump();
            EXPECT_EQ(result["modified_files"], 0) << result.dump();
        }
        EXPECT_EQ(result["deleted_files"], 0) << result.dump();
        EXPECT_EQ(result["total_files"], kFiles + (fs::exists(tree_ / "added.txt") ? 1 : 0)) << result.dump();
    }

    Sandbox sandbox_;
    fs::path tree_;
};

TEST_F(BaselineCrash, AKillAtAnyRenameOfAScanLeavesNoFalseAlarmAndLosesNoChange) {
    for (const Scenario& scenario : scenarios()) {
        for (const char* when : {"before", "after"}) {
            int kills = 0;
            for (int count = 1; count <= kMostRenames; ++count) {
                SCOPED_TRACE(std::string(scenario.name) + ", killed " + when + " rename " + std::to_string(count));
                prepare(scenario);
                if (!scan_killed_at(count, when)) break;
                ++kills;
                expect_no_false_alarm_and_no_lost_change(scenario);
                if (::testing::Test::HasFailure()) return;
            }
            // The start's own renames come first; the scan's follow.
            EXPECT_GE(kills, 3) << scenario.name << ": the scan made fewer renames than expected";
            EXPECT_LT(kills, kMostRenames) << scenario.name << ": the scan was never answered";
        }
    }
}

// A rename that fails instead (a full disk, an I/O error) at any point of a
// rescan that finds only a new file, which raises no alert: when the scan
// answers with the failure, the next scan reports the new file again, also
// when only the last step, the scan_completed event, could not be written.
TEST_F(BaselineCrash, ANewFileOfAScanThatFailedAtAnyRenameIsReportedAgain) {
    const Scenario& new_file = scenarios()[1];
    int failed_scans = 0;
    for (int count = 1; count <= kMostRenames; ++count) {
        SCOPED_TRACE("rename " + std::to_string(count) + " fails");
        prepare(new_file);
        std::optional<json> answer;
        ASSERT_EQ(scan_with_shim(count, "fail", answer), 0);
        ASSERT_TRUE(answer.has_value());
        // The start's renames come first, and a failed write of the chain's
        // kept view fails no command: those leave the scan answered.
        if ((*answer)["ok"] == true) continue;
        ++failed_scans;
        HostProcess host(sandbox_);
        const json results = value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]["new_files"], 1) << "the new file is in the baseline with no trace: " << results.dump();
        EXPECT_EQ(results[0]["status"], "verified") << results.dump();
    }
    EXPECT_GE(failed_scans, 3);
}

}  // namespace
