// A folder whose scan fails is recorded as not verified until a scan of it
// succeeds, so that a restart still knows: command_host runs with a preloaded
// shim under which the folder's root can't be opened for want of descriptors
// ("Too many open files"), as a tight open-file limit does.
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "host_process.h"

#ifndef OH_FAULT_SHIM
#error "OH_FAULT_SHIM must name the preloaded fault shim"
#endif

namespace {

using namespace oh::reliability;

// The exact text that both commands and the stored record must carry. The scan_integrity result's
// errors array, scan_path's error field and the record's last_scan_error are each compared with it
// verbatim, so any change in the host's wording fails here.
const std::string kShortage = "IO error: Too many open files (os error 24)";

// Sends one command and returns its "value". A missing answer, or an ok other than true, adds a
// non-fatal failure and yields a null json, so the caller goes on and its later checks fail on
// that null.
json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
    auto answer = host.call(cmd, args);
    EXPECT_TRUE(answer && (*answer)["ok"] == true)
        << cmd << ": " << (answer ? answer->dump() : "no answer: " + host.errors_so_far());
    return answer ? (*answer)["value"] : json();
}

class BaselineFailedScan : public ::testing::Test {
protected:
    // Each test gets its own sandbox, named after the test, and a tree of five small files in
    // "inner", f0 to f4, each holding its digit.
    BaselineFailedScan() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        tree_ = sandbox_.root() / "tree";
        fs::create_directories(tree_ / "inner");
        for (int i = 0; i < 5; ++i) write_bytes(tree_ / "inner" / ("f" + std::to_string(i)), std::to_string(i));
    }

    // Reads the stored records straight from the data folder. Exactly one is expected because only
    // one path is ever protected. An empty array gives a null json instead of an out-of-range
    // index.
    json record() {
        const json records = json::parse(read_bytes(sandbox_.data_dir() / "protected_paths.json"));
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? json() : records[0];
    }
    // Raw text, so later checks compare the manifest byte for byte.
    std::string manifest() { return read_bytes(sandbox_.data_dir() / "manifests" / (id_ + ".json")); }

    // Leaves a record whose second scan compared against a baseline and cleared every failure
    // field. The failure checks then start from a real verified state, not a first-scan baseline.
    void protect_and_scan_twice() {
        HostProcess host(sandbox_);
        id_ = value_of(host, "add_protected_path", {{"path", tree_.string()}})["id"];
        value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
        EXPECT_EQ(record()["baseline_only"], true) << "a first scan records a baseline only";
        HostProcess again(sandbox_);
        value_of(again, "scan_integrity");
        EXPECT_EQ(again.finish(), 0);
        EXPECT_EQ(record()["baseline_only"], false);
        EXPECT_EQ(record()["last_scan_error"], nullptr);
        EXPECT_EQ(record()["last_failed_scan"], nullptr);
    }

    Sandbox sandbox_;
    fs::path tree_;
    std::string id_;
};

TEST_F(BaselineFailedScan, AFailedScanIsRecordedUntilAScanSucceedsAndTheLastGoodScanStays) {
    protect_and_scan_twice();
    // Snapshots of the last good scan; every failed scan must leave these exactly as they are.
    const json good = record();
    const std::string good_manifest = manifest();
    ASSERT_EQ(good["status"], "verified");

    // The two commands report the same failure differently. scan_integrity answers ok with status
    // "unknown" and the error in its result, while scan_path fails the whole command.
    for (const char* cmd : {"scan_integrity", "scan_path"}) {
        SCOPED_TRACE(cmd);
        sandbox_.set_environment("LD_PRELOAD", OH_FAULT_SHIM);
        sandbox_.set_environment("OH_FAIL_OPEN_PATH", tree_.string());
        HostProcess host(sandbox_);
        // The shim variables are only in place while this host starts and are removed at once. The
        // restarted host and the final scan therefore run without the fault.
        sandbox_.unset_environment("LD_PRELOAD");
        sandbox_.unset_environment("OH_FAIL_OPEN_PATH");
        auto answer = host.call(cmd, {{"pathId", id_}});
        ASSERT_TRUE(answer.has_value()) << host.errors_so_far();
        if (std::string(cmd) == "scan_integrity") {
            ASSERT_EQ((*answer)["ok"], true) << *answer;
            EXPECT_EQ((*answer)["value"][0]["status"], "unknown") << *answer;
            EXPECT_EQ((*answer)["value"][0]["errors"], json::array({kShortage})) << *answer;
        } else {
            EXPECT_EQ((*answer)["ok"], false) << *answer;
            EXPECT_EQ((*answer)["error"], kShortage) << *answer;
        }
        EXPECT_EQ(host.finish(), 0);

        // What a restart reads.
        const json failed = record();
        // A failure changes only the status and the two error fields; the fields checked next stay
        // as the good scan left them.
        EXPECT_EQ(failed["status"], "unknown") << failed.dump();
        EXPECT_EQ(failed["last_scan_error"], kShortage) << failed.dump();
        EXPECT_TRUE(failed["last_failed_scan"].is_string()) << failed.dump();
        for (const char* kept : {"last_scan", "file_count", "merkle_root", "entries_digest",
                                 "previous_entries_digest", "baseline_only"})
            EXPECT_EQ(failed[kept], good[kept]) << kept << " of the last good scan changed";
        EXPECT_EQ(manifest(), good_manifest);

        // A fresh process reading the same data folder must still report "unknown", so the failure
        // was written to disk, not only held in memory.
        HostProcess restarted(sandbox_);
        const json listed = value_of(restarted, "get_protected_paths");
        EXPECT_EQ(restarted.finish(), 0);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]["status"], "unknown") << "a restart forgot the failed scan: " << listed.dump();
    }

    // A scan that succeeds clears the failure.
    HostProcess host(sandbox_);
    // No shim here, so the root opens normally and this scan succeeds.
    const json results = value_of(host, "scan_integrity");
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(results[0]["status"], "verified") << results.dump();
    const json recovered = record();
    EXPECT_EQ(recovered["status"], "verified");
    EXPECT_EQ(recovered["last_scan_error"], nullptr);
    EXPECT_EQ(recovered["last_failed_scan"], nullptr);
    EXPECT_EQ(recovered["baseline_only"], false);
    // The files never changed, so even after the success the manifest matches the last good one
    // byte for byte.
    EXPECT_EQ(manifest(), good_manifest);
}

}  // namespace
