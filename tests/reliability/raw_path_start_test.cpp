// A manifest whose stored name bytes were edited to point elsewhere (out of the
// folder, or at another name) stops the start like any malformed manifest: exit
// status 101 with its report, the data folder unchanged. verify_file never
// gets to hash a file the entry's text does not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_process.h"
#include "refused_start.h"

namespace {

using namespace oh::reliability;

TEST(RawPathStart, AnEditedRawPathStopsTheStart) {
    Sandbox sandbox("raw_path_start");
    const fs::path tree = sandbox.root() / "tree";
    fs::create_directories(tree);
    write_bytes(tree / "a\xff.txt", "inside");
    write_bytes(sandbox.root() / "a\xff.txt", "outside");
    std::string id;
    {
        HostProcess host(sandbox);
        auto added = host.call("add_protected_path", {{"path", tree.string()}});
        ASSERT_TRUE(added && (*added)["ok"] == true) << host.errors_so_far();
        id = (*added)["value"]["id"].get<std::string>();
        ASSERT_EQ((*host.call("scan_path", {{"pathId", id}}))["ok"], true);
        EXPECT_EQ(host.finish(), 0);
    }
    const fs::path manifest = sandbox.data_dir() / "manifests" / (id + ".json");
    const std::string pristine = read_bytes(manifest);
    const json entries = json::parse(pristine);
    ASSERT_EQ(entries.size(), 1u);
    const std::string raw = entries[0]["raw_path"].get<std::string>();
    ASSERT_EQ(raw, tree.string() + "/a%FF.txt");

    const std::vector<std::pair<std::string, std::string>> edits = {
        {"out of the folder, escaped", tree.string() + "/%2E%2E/a%FF.txt"},
        {"out of the folder", tree.string() + "/../a%FF.txt"},
        {"lowercase hex", tree.string() + "/a%ff.txt"},
        {"another name", tree.string() + "/b%FF.txt"},
    };
    for (const auto& [name, edited] : edits) {
        SCOPED_TRACE(name);
        json changed = entries;
        changed[0]["raw_path"] = edited;
        write_bytes(manifest, changed.dump(2));
        const std::string errors = refused_start_errors(sandbox);
        EXPECT_TRUE(
            errors.starts_with("Failed to initialize app state: Serialization(\"invalid value: string "))
            << errors;
    }

    write_bytes(manifest, pristine);
    HostProcess host(sandbox);
    auto verified = host.call("verify_file", {{"filePath", entries[0]["path"]}});
    ASSERT_TRUE(verified.has_value()) << host.errors_so_far();
    EXPECT_EQ((*verified)["value"]["verified"], true) << *verified;
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
