// Faults injected into real data folders and protected trees, with command_host
// as a separate process: files that cannot be read where the start expects
// them, a chain file that is a folder, a full disk, a read-only data folder,
// protected folders that vanish or change while or between scans, and special
// files in a protected tree. Each gives its error text or line, never hangs,
// and loses no file.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/events/chain_event.h"
#include "core/records.h"
#include "host_process.h"
#include "refused_start.h"

namespace {

using namespace oh::reliability;

std::string os_error(int number) { return oh::AppError::from_errno(number).display(); }

constexpr const char* kNotRegular = "Io(\"Operation not supported (os error 95)\")";

void replace_by_fifo(const fs::path& file) {
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
}

class Faults : public ::testing::Test {
protected:
    Faults() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    fs::path make_tree(const std::string& name, int files) {
        fs::path tree = sandbox_.root() / name;
        fs::create_directories(tree / "inner");
        for (int i = 0; i < files; ++i)
            write_bytes(tree / (i % 3 ? "inner" : ".") / ("f" + std::to_string(i) + ".txt"), "content " + std::to_string(i));
        return tree;
    }

    // A data folder with one protected, scanned tree; gives the tree's id.
    std::string protect_and_scan(const fs::path& tree) {
        HostProcess host(sandbox_);
        auto added = host.call("add_protected_path", {{"path", tree.string()}});
        EXPECT_TRUE(added && (*added)["ok"] == true) << (added ? added->dump() : "no reply");
        auto scanned = host.call("scan_integrity");
        EXPECT_TRUE(scanned && (*scanned)["ok"] == true) << (scanned ? scanned->dump() : "no reply");
        EXPECT_EQ(host.finish(), 0);
        return added ? (*added)["value"]["id"].get<std::string>() : "";
    }

    // A start on the data folder as it is now loads every file and the chain verifies.
    void expect_clean_start() {
        HostProcess host(sandbox_);
        auto verified = host.call("verify_event_chain");
        ASSERT_TRUE(verified.has_value()) << host.errors_so_far();
        EXPECT_EQ((*verified)["value"]["valid"], true) << *verified;
        EXPECT_EQ(host.finish(), 0);
        for (const auto& entry : fs::directory_iterator(sandbox_.data_dir()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << "a temporary file was left: " << entry.path();
    }

    Sandbox sandbox_;
};

TEST_F(Faults, StartRefusesDataFilesItCannotReadAndChangesNone) {
    const std::string id = protect_and_scan(make_tree("tree", 4));
    const fs::path data = sandbox_.data_dir();
    struct Case {
        std::string name;
        std::function<void()> damage;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"a folder named like a manifest", [&] { fs::create_directory(data / "manifests" / "folder.json"); },
         "Io(\"Is a directory (os error 21)\")"},
        {"a manifest cut short", [&] { write_bytes(data / "manifests" / (id + ".json"), "[{"); },
         "Serialization(\"EOF while parsing an object at line 1 column 2\")"},
        {"a manifest that is not UTF-8",
         [&] { write_bytes(data / "manifests" / (id + ".json"), "[\"\xff\"]"); },
         "Io(\"stream did not contain valid UTF-8\")"},
        {"a manifest of the wrong shape", [&] { write_bytes(data / "manifests" / (id + ".json"), "{}"); },
         "Serialization(\"invalid type: map, expected a sequence at line 1 column 0\")"},
        {"a folder in place of protected_paths.json",
         [&] {
             fs::remove(data / "protected_paths.json");
             fs::create_directory(data / "protected_paths.json");
         },
         "Io(\"Is a directory (os error 21)\")"},
        {"a file in place of the manifests folder",
         [&] {
             fs::remove_all(data / "manifests");
             write_bytes(data / "manifests", "x");
         },
         "Io(\"Not a directory (os error 20)\")"},
        {"settings.json that is not UTF-8", [&] { write_bytes(data / "settings.json", "\xff"); },
         "Io(\"stream did not contain valid UTF-8\")"},
        // A FIFO would block the open until a writer came; a start must end instead.
        {"a FIFO in place of settings.json", [&] { replace_by_fifo(data / "settings.json"); }, kNotRegular},
        {"a FIFO in place of protected_paths.json", [&] { replace_by_fifo(data / "protected_paths.json"); },
         kNotRegular},
        {"a FIFO in place of a manifest", [&] { replace_by_fifo(data / "manifests" / (id + ".json")); },
         kNotRegular},
        {"a FIFO in place of signing_key.bin", [&] { replace_by_fifo(data / "signing_key.bin"); },
         kNotRegular},
    };
    const fs::path pristine = sandbox_.root() / "pristine";
    fs::copy(data, pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        fs::copy(pristine, data, fs::copy_options::recursive);
        c.damage();
        EXPECT_EQ(refused_start_errors(sandbox_), "Failed to initialize app state: " + c.report + "\n");
    }
}

TEST_F(Faults, ChainFileThatIsAFolderFailsEveryChainCommandWithItsText) {
    const fs::path tree = make_tree("tree", 3);
    protect_and_scan(tree);
    const fs::path chain = sandbox_.data_dir() / "event_chain.json";
    fs::remove(chain);
    fs::create_directory(chain);

    HostProcess host(sandbox_);
    const std::string refusal = os_error(EISDIR);
    for (const char* cmd : {"get_events", "verify_event_chain", "scan_integrity", "initialize"}) {
        SCOPED_TRACE(cmd);
        auto answer = host.call(cmd, {{"page", 0}, {"pageSize", 10}});
        ASSERT_TRUE(answer.has_value()) << "no answer: the command hung or the host died";
        EXPECT_EQ((*answer)["ok"], false) << *answer;
        EXPECT_EQ((*answer)["error"], refusal);
    }
    auto settings = host.call("get_settings");
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ((*settings)["ok"], true) << "commands that need no chain keep working";
    EXPECT_EQ(host.finish(), 0);
    EXPECT_TRUE(fs::is_directory(chain)) << "the folder was replaced";
}

TEST_F(Faults, FullDiskRefusesWritesAndKeepsEveryFileWhole) {
    const fs::path tree = make_tree("tree", 40);
    protect_and_scan(tree);
    write_bytes(tree / "new.txt", "grows the manifest");
    const auto before = snapshot(sandbox_.data_dir());

    // A file size limit stands in for a full disk: writes past it fail with
    // EFBIG once SIGXFSZ no longer ends the process.
    HostProcess host(sandbox_, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    const std::string refusal = os_error(EFBIG);
    for (const char* cmd : {"scan_integrity", "verify_event_chain"}) {
        SCOPED_TRACE(cmd);
        auto answer = host.call(cmd);
        ASSERT_TRUE(answer.has_value()) << "no answer: " << host.errors_so_far();
        EXPECT_EQ((*answer)["ok"], false) << *answer;
        EXPECT_EQ((*answer)["error"], refusal);
    }
    auto added = host.call("add_protected_path", {{"path", make_tree("second", 2).string()}});
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)["error"], refusal);
    EXPECT_EQ(host.finish(), 0);

    EXPECT_EQ(snapshot(sandbox_.data_dir()), before) << "a refused write changed or lost a data file";
    expect_clean_start();
}

// A file-size limit set by the session, with SIGXFSZ left at its default as a
// session leaves it: the program ignores the signal itself, so a write past
// the limit fails as a full disk does instead of ending it mid-save.
TEST_F(Faults, FileSizeLimitFailsWritesWithoutEndingTheProgram) {
    const fs::path tree = make_tree("tree", 40);
    protect_and_scan(tree);
    write_bytes(tree / "new.txt", "grows the manifest");
    const auto before = snapshot(sandbox_.data_dir());

    HostProcess host(sandbox_, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    auto answer = host.call("scan_integrity");
    ASSERT_TRUE(answer.has_value()) << "no answer: the host ended at the write";
    EXPECT_EQ((*answer)["ok"], false) << *answer;
    EXPECT_EQ((*answer)["error"], os_error(EFBIG));
    auto settings = host.call("get_settings");
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ((*settings)["ok"], true);
    EXPECT_EQ(host.finish(), 0);

    EXPECT_EQ(snapshot(sandbox_.data_dir()), before) << "a refused write changed or lost a data file";
    expect_clean_start();
}

TEST_F(Faults, ReadOnlyDataFolderRefusesChangesAndKeepsEveryFile) {
    protect_and_scan(make_tree("tree", 3));
    const fs::path data = sandbox_.data_dir();
    const auto before = snapshot(data);

    // root ignores file modes, so the folder is made read-only by a bind mount
    // in a mount namespace of the host's own.
    const std::string data_text = data.string();
    HostProcess host(sandbox_, [&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(data_text.c_str(), data_text.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, data_text.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
    });
    auto settings = host.call("get_settings");
    if (!settings) {
        if (host.finish() == 77) GTEST_SKIP() << "no read-only bind mount on this machine";
        FAIL() << "the host did not start";
    }
    const std::string refusal = os_error(EROFS);
    auto added = host.call("add_protected_path", {{"path", make_tree("second", 2).string()}});
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)["error"], refusal);
    json changed = (*settings)["value"];
    changed["scan_interval_minutes"] = 5;
    auto updated = host.call("update_settings", {{"settings", changed}});
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ((*updated)["error"], refusal);
    auto scanned = host.call("scan_integrity");
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ((*scanned)["error"], refusal);
    EXPECT_EQ(host.finish(), 0);

    EXPECT_EQ(snapshot(data), before);
    expect_clean_start();
}

// A folder that is gone, or a file now, has lost every file of its baseline:
// compromised and alerted at each scan, in this run and the next, while its
// baseline waits for it to come back.
TEST_F(Faults, ProtectedFolderDeletedOrReplacedByAFileBetweenScans) {
    const fs::path gone = make_tree("gone", 3);
    const fs::path replaced = make_tree("replaced", 3);
    const fs::path kept = make_tree("kept", 3);
    {
        HostProcess host(sandbox_);
        for (const fs::path& tree : {gone, replaced, kept})
            ASSERT_EQ((*host.call("add_protected_path", {{"path", tree.string()}}))["ok"], true);
        ASSERT_EQ((*host.call("scan_integrity"))["ok"], true);
        EXPECT_EQ(host.finish(), 0);
    }
    const fs::path manifests = sandbox_.data_dir() / "manifests";
    std::map<std::string, std::string> manifest_bytes;
    for (const auto& entry : fs::directory_iterator(manifests))
        manifest_bytes[entry.path().filename()] = read_bytes(entry.path());

    fs::rename(gone, sandbox_.root() / "away");
    fs::rename(replaced, sandbox_.root() / "replaced_away");
    write_bytes(replaced, "now a file");
    for (int run = 0; run < 2; ++run) {
        HostProcess host(sandbox_);
        auto scanned = host.call("scan_integrity");
        ASSERT_TRUE(scanned.has_value());
        ASSERT_EQ((*scanned)["ok"], true) << *scanned;
        std::map<std::string, json> by_path;
        for (const json& result : (*scanned)["value"]) by_path[result["path"]] = result;
        for (const fs::path& lost : {gone, replaced}) {
            const json& result = by_path[lost.string()];
            EXPECT_EQ(result["status"], "compromised") << result;
            EXPECT_EQ(result["deleted_files"], 3);
            EXPECT_EQ(result["total_files"], 0);
            EXPECT_EQ(result["errors"], json::array({"Path not found: " + lost.string()}));
        }
        EXPECT_EQ(by_path[kept.string()]["status"], "verified");

        auto state = host.call("initialize");
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ((*state)["value"]["state"]["integrity_status"], "compromised");
        for (const json& record : (*state)["value"]["state"]["protected_paths"])
            EXPECT_EQ(record["status"], record["path"] == kept.string() ? "verified" : "compromised")
                << record;
        EXPECT_EQ(host.finish(), 0);
        size_t alerts = 0;
        for (const json& event : json::parse(read_bytes(sandbox_.data_dir() / "event_chain.json")))
            alerts += event["event_type"] == "security_alert";
        EXPECT_EQ(alerts, 2u * (run + 1)) << "one per lost folder and scan";
        for (const auto& [name, bytes] : manifest_bytes)
            EXPECT_EQ(read_bytes(manifests / name), bytes) << name;
    }

    // Back as they were: verified again against the kept baseline.
    fs::rename(sandbox_.root() / "away", gone);
    fs::remove(replaced);
    fs::rename(sandbox_.root() / "replaced_away", replaced);
    HostProcess host(sandbox_);
    auto scanned = host.call("scan_integrity");
    ASSERT_TRUE(scanned.has_value());
    for (const json& result : (*scanned)["value"]) EXPECT_EQ(result["status"], "verified") << result;
    EXPECT_EQ(host.finish(), 0);
    expect_clean_start();
}

TEST_F(Faults, FilesChangingWhileScansRunNeverHangOrDamageTheData) {
    const fs::path tree = make_tree("busy", 60);
    HostProcess host(sandbox_);
    auto added = host.call("add_protected_path", {{"path", tree.string()}});
    ASSERT_TRUE(added && (*added)["ok"] == true);
    const json tree_args = {{"pathId", (*added)["value"]["id"]}};

    std::atomic<bool> stop = false;
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            const fs::path file = tree / "inner" / ("churn" + std::to_string(i % 7) + ".txt");
            if (i % 3 == 2) {
                std::error_code ignored;
                fs::remove(file, ignored);
            } else {
                write_bytes(file, std::string(static_cast<size_t>(i % 5000), 'x'));
            }
            write_bytes(tree / ("f" + std::to_string(i % 60) + ".txt"), "changed " + std::to_string(i));
        }
    });
    // A file that goes between its hashing and its metadata read fails the
    // whole walk with the system's text; anything else is a result.
    const std::string vanished = os_error(ENOENT);
    int results = 0;
    for (int scan = 0; scan < 30; ++scan) {
        // Between scans, the tree of the manifest the last scan stored.
        auto answer = host.call(scan % 2 ? "scan_integrity" : "get_file_tree", scan % 2 ? json::object() : tree_args);
        ASSERT_TRUE(answer.has_value()) << "a scan hung";
        if (scan % 2 == 0) {
            if ((*answer)["ok"] != true) {
                EXPECT_EQ((*answer)["error"], "No scan data available. Run a scan first.");
            }
            continue;
        }
        ASSERT_EQ((*answer)["ok"], true) << *answer;
        const json& result = (*answer)["value"][0];
        if (result["errors"].empty()) {
            ++results;
        } else {
            EXPECT_EQ(result["errors"], json::array({vanished})) << result;
        }
    }
    stop = true;
    churn.join();
    EXPECT_GT(results, 0);
    EXPECT_EQ(host.finish(), 0);
    expect_clean_start();
}

TEST_F(Faults, FifoAndDeviceNodeInATreeGiveHashErrorLinesAndNoHang) {
    const fs::path tree = make_tree("special", 2);
    const fs::path fifo = tree / "pipe";
    const fs::path device = tree / "zero";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // A character device that never ends: hashing it would never return.
    const bool have_device = ::mknod(device.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;

    HostProcess host(sandbox_);
    ASSERT_EQ((*host.call("add_protected_path", {{"path", tree.string()}}))["ok"], true);
    auto scanned = host.call("scan_integrity");
    ASSERT_TRUE(scanned.has_value()) << "the scan hung on a special file";
    ASSERT_EQ((*scanned)["ok"], true) << *scanned;
    EXPECT_EQ((*scanned)["value"][0]["total_files"], 2);
    EXPECT_EQ((*scanned)["value"][0]["status"], "verified");
    std::string errors;
    EXPECT_EQ(host.finish(nullptr, &errors), 0);
    const std::string refusal = os_error(EOPNOTSUPP);
    EXPECT_NE(errors.find("Hash error for " + fifo.string() + ": " + refusal + "\n"), std::string::npos) << errors;
    if (have_device) {
        EXPECT_NE(errors.find("Hash error for " + device.string() + ": " + refusal + "\n"), std::string::npos)
            << errors;
    }
    expect_clean_start();
}

}  // namespace

namespace {

// Two processes on one data folder: each would save its own state over the
// other's, and the chain would keep one writer's appends. The second start is
// refused while the first runs, changes nothing, and the first loses nothing.
TEST_F(Faults, SecondProcessOnOneDataFolderIsRefusedAndNothingIsLost) {
    constexpr int kFolders = 30;
    std::vector<fs::path> trees;
    for (int i = 0; i < kFolders; ++i) trees.push_back(make_tree("t" + std::to_string(i), 1));

    HostProcess first(sandbox_);
    for (int i = 0; i < kFolders; ++i) {
        if (i == kFolders / 2) {
            // A start while the first host runs: the program's own start and the
            // test host's take the same lock.
            EXPECT_EQ(refused_start_errors(sandbox_),
                      "Failed to initialize app state: Storage(\"Data directory is in use by another running "
                      "instance: " +
                          sandbox_.data_dir().string() + "\")\n");
        }
        auto added = first.call("add_protected_path", {{"path", trees[i].string()}});
        ASSERT_TRUE(added.has_value()) << first.errors_so_far();
        ASSERT_EQ((*added)["ok"], true) << *added;
    }
    EXPECT_EQ(first.finish(), 0);

    // Once the first has ended, a start goes ahead and finds every change.
    HostProcess after(sandbox_);
    auto paths = after.call("get_protected_paths");
    ASSERT_TRUE(paths.has_value()) << after.errors_so_far();
    EXPECT_EQ((*paths)["value"].size(), static_cast<size_t>(kFolders));
    auto events = after.call("get_events", {{"limit", 1000}});
    ASSERT_TRUE(events.has_value());
    // One start event each for the first host and this one; none for the refused start.
    EXPECT_EQ((*events)["value"]["stats"]["event_counts"], (json{{"AppStart", 2}, {"PathAdded", kFolders}}))
        << *events;
    auto verified = after.call("verify_event_chain");
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ((*verified)["value"]["valid"], true) << *verified;
    EXPECT_EQ(after.finish(), 0);
}

// The save dialog lists FIFOs. Each export to one is refused at once with the
// system's text, and the shared hold is given back, so a writer that comes next
// is served; the FIFO is left as it was.
TEST_F(Faults, FifoAsTheExportTargetIsRefusedWithoutHangingAndReleasesTheLock) {
    const fs::path fifo = sandbox_.root() / "report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    sandbox_.set_environment("OSTRIVAN_TEST_SAVE_PATH", fifo.string());
    const fs::path tree = make_tree("tree", 2);

    HostProcess host(sandbox_);
    for (const char* format : {"json", "txt"}) {
        SCOPED_TRACE(format);
        auto exported = host.call("export_report", {{"format", format}});
        ASSERT_TRUE(exported.has_value()) << "the export hung on a FIFO";
        EXPECT_EQ((*exported)["ok"], false);
        EXPECT_EQ((*exported)["error"], "Operation not supported (os error 95)");
    }
    // An exclusive command right after: it would wait forever behind a hung export.
    ASSERT_TRUE(host.send({{"id", 1}, {"cmd", "add_protected_path"}, {"args", {{"path", tree.string()}}}}));
    auto added = host.reply(std::chrono::seconds(20));
    ASSERT_TRUE(added.has_value()) << "the state lock was not released";
    EXPECT_EQ((*added)["ok"], true) << *added;
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    expect_clean_start();
}

// A FIFO that takes a data file's place while the program runs: reading it
// (the chain before an append, a state file before a save) answers at once.
TEST_F(Faults, FifoInPlaceOfTheChainWhileRunningAnswersWithoutHanging) {
    const fs::path tree = make_tree("tree", 2);
    HostProcess host(sandbox_);
    ASSERT_EQ((*host.call("get_protected_paths"))["ok"], true);
    replace_by_fifo(sandbox_.data_dir() / "event_chain.json");
    for (const char* command : {"verify_event_chain", "get_events", "initialize"}) {
        SCOPED_TRACE(command);
        auto reply = host.call(command);
        ASSERT_TRUE(reply.has_value()) << "hung on the FIFO";
        EXPECT_EQ((*reply)["ok"], false);
        EXPECT_EQ((*reply)["error"], "IO error: Operation not supported (os error 95)");
    }
    // The directory is added and saved before its event fails to be recorded.
    auto added = host.call("add_protected_path", {{"path", tree.string()}});
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ((*added)["error"], "IO error: Operation not supported (os error 95)");
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(fs::status(sandbox_.data_dir() / "event_chain.json").type(), fs::file_type::fifo);
}

}  // namespace
