// A manifest edited while the program was stopped, so that two entries
// exchange their names, with the two files' contents exchanged on disk: the
// count and merkle root stay, but the record's digest of names and hashes does
// not, so the next scan finds the baseline altered and verify_file vouches for
// neither file. A record written before that digest existed is checked by its
// count and root as before.
#include <gtest/gtest.h>

#include <string>

#include "host_process.h"

namespace {

using namespace oh::reliability;

json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
    auto answer = host.call(cmd, args);
    EXPECT_TRUE(answer && (*answer)["ok"] == true)
        << cmd << ": " << (answer ? answer->dump() : "no answer: " + host.errors_so_far());
    return answer ? (*answer)["value"] : json();
}

class BaselineNames : public ::testing::Test {
protected:
    BaselineNames() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        tree_ = sandbox_.root() / "tree";
        fs::create_directories(tree_);
        write_bytes(tree_ / "a.txt", "the real a");
        write_bytes(tree_ / "b.txt", "the real b");
        write_bytes(tree_ / "c.txt", "the real c");
        HostProcess host(sandbox_);
        id_ = value_of(host, "add_protected_path", {{"path", tree_.string()}})["id"];
        value_of(host, "scan_integrity");
        value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
    }

    fs::path manifest_file() const { return sandbox_.data_dir() / "manifests" / (id_ + ".json"); }

    // The attack: entries a and b exchange their names, and so do the files' contents.
    void exchange_names_and_contents() {
        json manifest = json::parse(read_bytes(manifest_file()));
        ASSERT_EQ(manifest.size(), 3u);
        size_t a = 3, b = 3;
        for (size_t i = 0; i < manifest.size(); ++i) {
            if (manifest[i]["relative_path"] == "a.txt") a = i;
            if (manifest[i]["relative_path"] == "b.txt") b = i;
        }
        ASSERT_TRUE(a < 3 && b < 3);
        for (const char* name : {"path", "relative_path"}) std::swap(manifest[a][name], manifest[b][name]);
        write_bytes(manifest_file(), manifest.dump(2));
        write_bytes(tree_ / "a.txt", "the real b");
        write_bytes(tree_ / "b.txt", "the real a");
    }

    Sandbox sandbox_;
    fs::path tree_;
    std::string id_;
};

TEST_F(BaselineNames, NamesExchangedInTheManifestAreAnAlteredBaseline) {
    exchange_names_and_contents();
    HostProcess host(sandbox_);
    const json checked = value_of(host, "verify_file", {{"filePath", (tree_ / "a.txt").string()}});
    EXPECT_EQ(checked["verified"], false) << checked.dump();
    const json results = value_of(host, "scan_integrity");
    EXPECT_EQ(host.finish(), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], "compromised") << results.dump();

    auto events = json::parse(read_bytes(sandbox_.data_dir() / "event_chain.json"));
    json alert;
    for (const json& event : events)
        if (event["event_type"] == "security_alert") alert = event;
    ASSERT_TRUE(alert.is_object()) << "no alert was raised";
    EXPECT_EQ(alert["data"]["reason"], "baseline_altered") << alert.dump();
    EXPECT_EQ(alert["data"]["baseline"], "altered") << alert.dump();
}

TEST_F(BaselineNames, ARecordFromBeforeTheDigestIsCheckedByItsCountAndRoot) {
    const fs::path records_file = sandbox_.data_dir() / "protected_paths.json";
    json records = json::parse(read_bytes(records_file));
    for (const char* added : {"entries_digest", "previous_entries_digest", "baseline_only", "last_scan_error",
                              "last_failed_scan"})
        records[0].erase(added);
    write_bytes(records_file, records.dump(2));
    {
        HostProcess host(sandbox_);
        const json results = value_of(host, "scan_integrity");
        EXPECT_EQ(host.finish(), 0);
        EXPECT_EQ(results[0]["status"], "verified") << "an old record reads as it did: " << results.dump();
    }
    // Its scan wrote the digest, so the same attack is found from now on.
    exchange_names_and_contents();
    HostProcess host(sandbox_);
    const json results = value_of(host, "scan_integrity");
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(results[0]["status"], "compromised") << results.dump();
}

}  // namespace
