// Tampering as someone with the user's file access would try it, against
// command_host as a separate process: events cut off the end of the chain while
// it runs, the chain deleted while it is stopped, and a folder's manifest
// deleted or edited while it is stopped. Each is reported, and the report is
// in the chain after a restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/crypto/digest.h"
#include "core/events/chain_event.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

// A fixture whose sandbox is named after the running test, so each test's data folder and trees
// are its own; the tests drive command_host as a separate process and read or rewrite its files
// between calls.
class TamperEvidence : public ::testing::Test {
public:
    TamperEvidence() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    fs::path chain_file() const { return sandbox_.data_dir() / "event_chain.json"; }

    // Parses the chain file as it stands on disk; a file that does not parse fails the test and
    // yields an empty list, so later size checks fail instead of indexing past the end.
    std::vector<oh::ChainEvent> chain_events() const {
        auto events = oh::chain_events_from_json(read_bytes(chain_file()));
        EXPECT_TRUE(events.has_value());
        return events.value_or(std::vector<oh::ChainEvent>{});
    }

    // Runs one command and expects {"ok": true}; gives its "value" member, or null when the host
    // sent no answer, in which case the failure shows what the host wrote to standard error so
    // far.
    static json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
        auto answer = host.call(cmd, args);
        EXPECT_TRUE(answer && (*answer)["ok"] == true)
            << cmd << ": " << (answer ? answer->dump() : host.errors_so_far());
        return answer ? (*answer)["value"] : json();
    }

    // Two files, one of them in a subfolder, so a lost folder counts 2 deleted files.
    fs::path make_tree() {
        const fs::path tree = sandbox_.root() / "docs";
        fs::create_directories(tree / "sub");
        write_bytes(tree / "a.txt", "alpha");
        write_bytes(tree / "sub" / "b.txt", "beta");
        return tree;
    }

    Sandbox sandbox_;
};

// The host stays running while the file is cut, so it can compare the chain on disk with what it
// wrote in this session.
TEST_F(TamperEvidence, EventsCutWhileRunningAreReportedAndStayRecorded) {
    const fs::path tree = make_tree();
    auto host = std::make_unique<HostProcess>(sandbox_);
    value_of(*host, "add_protected_path", {{"path", tree.string()}});
    value_of(*host, "scan_integrity");
    write_bytes(tree / "a.txt", "ALPHA");
    value_of(*host, "scan_integrity");
    // The alert and the scan_completed of the second scan go.
    std::vector<oh::ChainEvent> events = chain_events();
    // Adding, the first scan and the change plus second scan give 7 events; index 5 is the alert
    // about a.txt and index 6 the second scan_completed.
    ASSERT_EQ(events.size(), 7u);
    ASSERT_EQ(events[5].event_type, oh::EventType::SecurityAlert);
    // The newest event is kept so the report written later can be matched against its id and hash.
    const oh::ChainEvent newest = events.back();
    // Keeping indices 0 to 4 drops 2 events, the last with sequence 6, which is the count and the
    // number the expected error text names.
    events.resize(5);
    write_bytes(chain_file(), oh::chain_events_to_json_pretty(events));

    json verification = value_of(*host, "verify_event_chain");
    EXPECT_EQ(verification["valid"], false);
    EXPECT_EQ(verification["total_events"], 5);
    EXPECT_EQ(verification["errors"], json::array({"2 events up to #6 written in this session are missing"}));
    EXPECT_EQ(value_of(*host, "initialize")["state"]["event_chain_valid"], false);
    EXPECT_EQ(host->finish(), 0);

    // A fresh start writes the cut report as the event at index 5, right after the 5 survivors,
    // with the last id, hash and sequence the host knew.
    host = std::make_unique<HostProcess>(sandbox_);
    const std::vector<oh::ChainEvent> after = chain_events();
    ASSERT_GE(after.size(), 6u);
    EXPECT_EQ(after[5].message, "Event chain cut: 2 events up to #6 written in this session are missing");
    EXPECT_EQ(after[5].severity, oh::Severity::Critical);
    EXPECT_EQ(after[5].data, (json{{"chain", "cut"},
                                   {"cut_ends", "newest"},
                                   {"found", "running"},
                                   {"last_known_hash", newest.hash},
                                   {"last_known_id", newest.id},
                                   {"last_known_sequence", 6},
                                   {"missing_events", 2}}));
    // The chain links up again: only the record tells.
    EXPECT_EQ(value_of(*host, "verify_event_chain")["valid"], true);
    EXPECT_EQ(host->finish(), 0);
}

// Each case builds a fresh state, alters it while no host runs, then starts a host and scans; the
// critical event that start or scan wrote must carry the expected message prefix and data.
TEST_F(TamperEvidence, WhatGoesWhileStoppedIsReportedAtTheNextStartOrScan) {
    struct Case {
        std::string name;
        std::function<void(TamperEvidence&, const fs::path& tree, const std::string& id)> meanwhile;
        std::string expected;  // the message of the critical event the next start or scan writes
        json data;             // the members of its data checked here
    };
    // Only cases whose data has a "baseline" member expect the folder compromised; losing the
    // chain leaves the folder verified and is reported on its own.
    const std::vector<Case> cases = {
        {"chain deleted",
         [](TamperEvidence& t, const fs::path&, const std::string&) { fs::remove(t.chain_file()); },
         "Event chain was missing at start",
         {{"chain", "missing"}, {"scanned_folders", 1}}},
        {"chain emptied",
         [](TamperEvidence& t, const fs::path&, const std::string&) { write_bytes(t.chain_file(), "[]"); },
         "Event chain was empty at start",
         {{"chain", "empty"}, {"scanned_folders", 1}}},
        {"manifest and folder deleted",
         [](TamperEvidence& t, const fs::path& tree, const std::string& id) {
             // With the manifest and both files gone, the report counts 2 deleted files and 2
             // changed in total, yet its changed_files list is empty.
             fs::remove(t.sandbox_.data_dir() / "manifests" / (id + ".json"));
             fs::remove_all(tree);
         },
         "Integrity violation detected in: ",
         {{"baseline", "missing"},
          {"reason", "not_found"},
          {"changed_files", json::array()},
          {"changed_files_total", 2},
          {"deleted_files", 2}}},
        {"manifest deleted and a file changed",
         [](TamperEvidence& t, const fs::path& tree, const std::string& id) {
             fs::remove(t.sandbox_.data_dir() / "manifests" / (id + ".json"));
             write_bytes(tree / "a.txt", "ALPHA");
         },
         "Integrity violation detected in: ",
         {{"baseline", "missing"}, {"reason", "baseline_missing"}, {"changed_files_total", 2}}},
        {"a changed file's hash written into the manifest",
         [](TamperEvidence& t, const fs::path& tree, const std::string& id) {
             // The manifest entry for a.txt is rewritten to the hash and size of the new text, so
             // the file agrees with the edited manifest; the expected report still calls the
             // baseline altered, with no changed files.
             const fs::path manifest = t.sandbox_.data_dir() / "manifests" / (id + ".json");
             json entries = json::parse(read_bytes(manifest));
             for (json& entry : entries) {
                 if (entry["relative_path"] != "a.txt") continue;
                 entry["hash"] = oh::sha256_hex("ALPHA");
                 entry["size"] = 5;
             }
             write_bytes(manifest, entries.dump(2));
             write_bytes(tree / "a.txt", "ALPHA");
         },
         "Integrity violation detected in: ",
         {{"baseline", "altered"}, {"reason", "baseline_altered"}, {"changed_files_total", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping the data folder and rebuilding the tree undoes the previous case: a deleted tree
        // comes back and a.txt holds "alpha" again.
        fs::remove_all(sandbox_.data_dir());
        const fs::path tree = make_tree();
        std::string id;
        {
            HostProcess host(sandbox_);
            id = value_of(host, "add_protected_path", {{"path", tree.string()}})["id"];
            value_of(host, "scan_integrity");
            EXPECT_EQ(host.finish(), 0);
        }
        c.meanwhile(*this, tree, id);

        HostProcess host(sandbox_);
        const json results = value_of(host, "scan_integrity");
        EXPECT_EQ(results[0]["status"], c.data.contains("baseline") ? "compromised" : "verified");
        // If several critical events match, the last one in the chain is the one checked.
        std::optional<oh::ChainEvent> found;
        for (const oh::ChainEvent& event : chain_events())
            if (event.severity == oh::Severity::Critical && event.message.starts_with(c.expected))
                found = event;
        ASSERT_TRUE(found) << read_bytes(chain_file());
        ASSERT_TRUE(found->data);
        // Only the members listed for the case are compared; others in the event's data are not
        // checked.
        for (const auto& [key, value] : c.data.items()) EXPECT_EQ((*found->data)[key], value) << key;
        EXPECT_EQ(host.finish(), 0);
    }
}

// A folder deleted together with its manifest while the program was stopped:
// its record still says it was scanned, with how many files, so every one of
// them is gone. Through either scan command, and still so after a restart.
TEST_F(TamperEvidence, AFolderLostWithItsManifestIsCompromised) {
    for (const std::string command : {"scan_integrity", "scan_path"}) {
        SCOPED_TRACE(command);
        fs::remove_all(sandbox_.data_dir());
        const fs::path tree = make_tree();
        std::string id;
        json scanned;
        {
            HostProcess host(sandbox_);
            id = value_of(host, "add_protected_path", {{"path", tree.string()}})["id"];
            value_of(host, "scan_integrity");
            value_of(host, "scan_integrity");
            // The record after the scans is kept so that its file count and merkle root can be
            // compared once the folder is gone.
            scanned = value_of(host, "get_protected_paths")[0];
            EXPECT_EQ(host.finish(), 0);
        }
        fs::remove(sandbox_.data_dir() / "manifests" / (id + ".json"));
        fs::remove_all(tree);

        {
            HostProcess host(sandbox_);
            // scan_path takes the folder's id; scan_integrity scans every folder and answers with
            // a list, hence the [0] below.
            json result =
                value_of(host, command, command == "scan_path" ? json{{"pathId", id}} : json::object());
            if (command == "scan_integrity") result = result[0];
            EXPECT_EQ(result["status"], "compromised") << result;
            // Two deleted files come from the record's count, since neither manifest nor folder
            // remains to list them; changed_files is empty and flagged as truncated.
            EXPECT_EQ(result["deleted_files"], 2);
            EXPECT_EQ(result["total_files"], 0);
            EXPECT_EQ(result["errors"], json::array({"Path not found: " + tree.string()}));
            EXPECT_EQ(result["changed_files"], json::array());
            EXPECT_EQ(result["changed_files_truncated"], true);
            const json record = value_of(host, "get_protected_paths")[0];
            EXPECT_EQ(record["status"], "compromised");
            // The record keeps the file count and merkle root of the last good scan while its
            // status turns compromised.
            EXPECT_EQ(record["file_count"], scanned["file_count"]);
            EXPECT_EQ(record["merkle_root"], scanned["merkle_root"]);
            EXPECT_EQ(host.finish(), 0);
        }
        // A third start, with no scan, must still report the compromised folder in its summary.
        HostProcess host(sandbox_);
        const json summary = value_of(host, "initialize")["summary"];
        EXPECT_EQ(summary["overall_status"], "compromised") << summary;
        EXPECT_EQ(summary["compromised_paths"], 1);
        EXPECT_EQ(host.finish(), 0);
    }
}

// The report is a reader of the chain like any other: written after a cut,
// it does not call the chain valid.
TEST_F(TamperEvidence, AReportWrittenAfterACutSaysTheChainIsNotValid) {
    const fs::path report = sandbox_.root() / "report.json";
    // Set before the host starts, so export_report writes to this file, which the test then reads.
    sandbox_.set_environment("OSTRIVAN_TEST_SAVE_PATH", report.string());
    const fs::path tree = make_tree();
    HostProcess host(sandbox_);
    value_of(host, "add_protected_path", {{"path", tree.string()}});
    value_of(host, "scan_integrity");
    value_of(host, "export_report", {{"format", "json"}});
    EXPECT_EQ(json::parse(read_bytes(report))["event_chain_valid"], true);

    std::vector<oh::ChainEvent> events = chain_events();
    ASSERT_GE(events.size(), 3u);
    // Dropping the two newest events while the same host runs makes the next export and initialize
    // see a cut chain.
    events.resize(events.size() - 2);
    write_bytes(chain_file(), oh::chain_events_to_json_pretty(events));
    value_of(host, "export_report", {{"format", "json"}});
    EXPECT_EQ(json::parse(read_bytes(report))["event_chain_valid"], false);
    EXPECT_EQ(value_of(host, "initialize")["state"]["event_chain_valid"], false);
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
