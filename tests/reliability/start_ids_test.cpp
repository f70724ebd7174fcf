// Ids in protected_paths.json that would break later stop the start instead:
// two directories with one id (one manifest file for both, so both would be
// compromised at every scan) and an id so long that its manifest's temporary
// file passes the 255-byte name limit (every scan would fail). The start ends
// with status 101 and its report, before anything in the data folder changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/error.h"
#include "core/text/debug_text.h"
#include "host_process.h"
#include "refused_start.h"

namespace {

using namespace oh::reliability;

class StartIds : public ::testing::Test {
protected:
    StartIds() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // Two protected, scanned trees; gives the state's protected_paths.json parsed.
    json protect_two() {
        HostProcess host(sandbox_);
        for (const char* name : {"one", "two"}) {
            fs::create_directories(sandbox_.root() / name);
            write_bytes(sandbox_.root() / name / "f.txt", name);
            auto added = host.call("add_protected_path", {{"path", (sandbox_.root() / name).string()}});
            EXPECT_TRUE(added && (*added)["ok"] == true) << (added ? added->dump() : host.errors_so_far());
        }
        auto scanned = host.call("scan_integrity");
        EXPECT_TRUE(scanned && (*scanned)["ok"] == true);
        EXPECT_EQ(host.finish(), 0);
        return json::parse(read_bytes(paths_file()));
    }

    fs::path paths_file() const { return sandbox_.data_dir() / "protected_paths.json"; }

    // protected_paths.json in the pretty form the program writes.
    void write_paths(const json& paths) { write_bytes(paths_file(), paths.dump(2)); }

    Sandbox sandbox_;
};

TEST_F(StartIds, DuplicateAndOverlongIdsStopTheStartAndChangeNothing) {
    const json saved = protect_two();
    ASSERT_EQ(saved.size(), 2u);
    const std::string first_id = saved[0]["id"];
    struct Case {
        std::string name;
        std::function<json()> edit;
        std::string message;
    };
    const std::string longest_refused(214, 'a');
    std::string euros;  // 72 characters in 216 bytes: the limit counts bytes
    for (int i = 0; i < 72; ++i) euros += "\xE2\x82\xAC";
    const auto with_id = [&](size_t index, const std::string& id) {
        return [&saved, index, id] {
            json paths = saved;
            paths[index]["id"] = id;
            return paths;
        };
    };
    const std::string too_long = "Protected directory id is too long to name a manifest file: ";
    const std::vector<Case> cases = {
        {"two directories with one id", with_id(1, first_id),
         "Protected directory id is used more than once: " + oh::debug_quoted(first_id)},
        {"an id one byte too long for its manifest's temporary file", with_id(1, longest_refused),
         too_long + oh::debug_quoted(longest_refused)},
        {"an id far past the file-name limit", with_id(0, std::string(300, 'b')),
         too_long + oh::debug_quoted(std::string(300, 'b'))},
        {"an id too long in bytes, not in characters", with_id(0, euros), too_long + oh::debug_quoted(euros)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_paths(c.edit());
        // What an interrupted write left stays too: the refused start cleans nothing up.
        write_bytes(sandbox_.data_dir() / ".settings.json.tmp-1-2-3", "half");
        EXPECT_EQ(refused_start_errors(sandbox_),
                  "Failed to initialize app state: " + oh::AppError::storage(c.message).debug() + "\n");
    }
}

// The limit is exact: the longest id it lets through is scanned and saved.
TEST_F(StartIds, TheLongestAcceptedIdIsScannedAndSaved) {
    json paths = protect_two();
    const std::string longest(213, 'c');
    paths[1]["id"] = longest;
    write_paths(paths);
    HostProcess host(sandbox_);
    auto scanned = host.call("scan_path", {{"pathId", longest}});
    ASSERT_TRUE(scanned.has_value()) << host.errors_so_far();
    EXPECT_EQ((*scanned)["ok"], true) << *scanned;
    EXPECT_EQ(host.finish(), 0);
    EXPECT_TRUE(fs::is_regular_file(sandbox_.data_dir() / "manifests" / (longest + ".json")));
}

}  // namespace
