// Scans under a tight open-file limit, with command_host as a separate process
// started under it: a deep tree (150 levels) and a wide one (3,000 folders).
// A soft limit is raised at start, so it takes nothing away; under a hard
// limit the walk keeps within it. Either way a scan records every file or
// fails with the shortage's error, and a rescan of a tree that did not change
// is never compromised.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/integrity/deep_tree.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

const std::string kShortage = "IO error: Too many open files (os error 24)";

struct Limit {
    const char* name;
    rlim_t soft;
    bool hard_too;  // else the hard limit stays as it is
};

// Run in the child before exec.
void apply(const Limit& limit) {
    rlimit nofile{};
    ::getrlimit(RLIMIT_NOFILE, &nofile);
    nofile.rlim_cur = limit.soft;
    if (limit.hard_too) nofile.rlim_max = limit.soft;
    if (::setrlimit(RLIMIT_NOFILE, &nofile) != 0) ::_exit(78);
}

class OpenFiles : public ::testing::Test {
protected:
    OpenFiles() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        deep_ = sandbox_.root() / "deep";
        fs::create_directories(deep_);
        const std::string scratch = (sandbox_.root() / "scratch").string();
        fs::create_directories(scratch);
        const std::string name = oh::testing::name_listed_before_a_file(scratch, 8);
        files_[deep_.string()] = oh::testing::make_deep_tree(deep_.string(), 150, name).files;
        wide_ = sandbox_.root() / "wide";
        for (int i = 0; i < 3000; ++i) {
            fs::create_directories(wide_ / ("d" + std::to_string(i)));
            write_bytes(wide_ / ("d" + std::to_string(i)) / "f.txt", std::to_string(i));
        }
        files_[wide_.string()] = 3000;
    }

    static json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
        auto answer = host.call(cmd, args);
        EXPECT_TRUE(answer && (*answer)["ok"] == true)
            << cmd << ": " << (answer ? answer->dump() : host.errors_so_far());
        return answer ? (*answer)["value"] : json();
    }

    // Both trees protected, by a host under no limit of ours.
    void protect_both() {
        HostProcess host(sandbox_);
        for (const fs::path& tree : {deep_, wide_})
            value_of(host, "add_protected_path", {{"path", tree.string()}});
        EXPECT_EQ(host.finish(), 0);
    }

    // One full scan by a host started under `limit`: each folder's result.
    std::vector<json> scan_under(const Limit& limit) {
        HostProcess host(sandbox_, [limit] { apply(limit); });
        const json results = value_of(host, "scan_integrity");
        std::string errors;
        EXPECT_EQ(host.finish(nullptr, &errors), 0) << errors;
        EXPECT_EQ(results.size(), 2u) << results.dump();
        return results.is_array() ? std::vector<json>(results.begin(), results.end()) : std::vector<json>{};
    }

    // Every file of the folder counted, or the scan failed with the shortage
    // and counted nothing; never a part of the tree.
    void expect_whole_or_failed(const json& result, const std::string& status_if_whole, bool may_fail) {
        const std::string path = result["path"];
        SCOPED_TRACE(path);
        if (may_fail && result["status"] == "unknown") {
            EXPECT_EQ(result["errors"], json::array({kShortage})) << result.dump();
            EXPECT_EQ(result["total_files"], 0) << result.dump();
            return;
        }
        EXPECT_EQ(result["status"], status_if_whole) << result.dump();
        EXPECT_EQ(result["total_files"], files_.at(path)) << result.dump();
        EXPECT_EQ(result["errors"], json::array()) << result.dump();
        EXPECT_EQ(result["deleted_files"], 0) << result.dump();
    }

    Sandbox sandbox_;
    fs::path deep_, wide_;
    std::map<std::string, size_t> files_;
};

// A soft limit is raised to the hard one at start, and the walk keeps within
// a hard limit of 64: both first scans record every file.
TEST_F(OpenFiles, FirstScansUnderASoftOrHardLimitOf64RecordEveryFile) {
    for (const Limit& limit : {Limit{"soft 64", 64, false}, Limit{"hard 64", 64, true}}) {
        SCOPED_TRACE(limit.name);
        protect_both();
        for (const json& result : scan_under(limit)) {
            expect_whole_or_failed(result, "verified", false);
            EXPECT_EQ(result["new_files"], result["total_files"]);
        }
        fs::remove_all(sandbox_.data_dir());
    }
}

// Under a hard limit of 32 a first scan records every file or fails with the
// shortage; a rescan of the untouched trees is verified or fails, never
// compromised with files the walk could not hold counted as deleted.
TEST_F(OpenFiles, ScansUnderAHardLimitOf32AreWholeOrFailAndNeverCompromised) {
    const Limit hard32{"hard 32", 32, true};
    protect_both();
    for (const json& result : scan_under(hard32)) expect_whole_or_failed(result, "verified", true);
    fs::remove_all(sandbox_.data_dir());

    protect_both();
    {
        HostProcess host(sandbox_);
        for (const json& result : value_of(host, "scan_integrity"))
            expect_whole_or_failed(result, "verified", false);
        EXPECT_EQ(host.finish(), 0);
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const json& result : scan_under(hard32)) {
            EXPECT_NE(result["status"], "compromised") << result.dump();
            expect_whole_or_failed(result, "verified", true);
        }
    }
}

}  // namespace
