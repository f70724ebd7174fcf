// The start removes what an interrupted write of its own left in the data
// folder and nothing else: only names exactly as the writer makes them, for a
// state file in the data folder or a manifest the state knows in manifests/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/fixed_clock.h"
#include "core/storage/app_state.h"
#include "core/storage/user_environment.h"

namespace oh {
namespace {

namespace fs = std::filesystem;

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

TEST(StaleTemporaries, OnlyTheWritersOwnNamesGo) {
    testing::UserEnvironment environment;
    testing::TempTree protected_tree;
    testing::FixedClock clock;
    const fs::path data = fs::path(environment.home().root()) / ".local/share/ostrivan/OstrivanHalvek/data";
    std::string kept_id, removed_id;
    {
        AppState state = AppState::load().value();
        kept_id = state.add_protected_path(protected_tree.root(), clock)->id;
        removed_id = state.add_protected_path(protected_tree.root() + "/.", clock)->id;
        state.store_manifest(kept_id, {});
        state.store_manifest(removed_id, {});
        ASSERT_TRUE(state.save().has_value());
        // Its manifest file stays and comes back at the next load.
        ASSERT_TRUE(state.remove_protected_path(removed_id).has_value());
    }
    const std::set<std::string> saved = listing(data);

    const std::vector<std::string> must_go = {
        ".settings.json.tmp-41-0-5",
        ".protected_paths.json.tmp-1-4294967295-999999999",
        ".event_chain.json.tmp-2147483647-0-0",
        ".signing_key.bin.tmp-7-1-1",
        "manifests/." + kept_id + ".json.tmp-3-2-1",
        "manifests/." + removed_id + ".json.tmp-3-2-100",
    };
    const std::vector<std::string> must_stay = {
        ".notes.tmp-2024-12-31",
        ".my backup.json.tmp-1-1-1",
        ".settings.json.tmp-0-1-1",
        ".settings.json.tmp-01-1-1",
        ".settings.json.tmp-1-1-1000000000",
        ".settings.json.tmp-1-4294967296-1",
        ".settings.json.tmp-2147483648-1-1",
        ".settings.json.tmp-1-1-1~",
        "settings.json.tmp-1-1-1",
        ".settings.json.tmp-1-1",
        "." + kept_id + ".json.tmp-1-1-1",       // a manifest's name, but not in manifests/
        "manifests/.settings.json.tmp-1-1-1",    // a state file's name, but in manifests/
        "manifests/.unknown-id.json.tmp-1-1-1",  // no directory or manifest has this id
        "manifests/." + kept_id + ".tmp-1-1-1",  // the id without ".json"
        "manifests/." + kept_id + ".json.tmp-1-1-1-1",
    };
    for (const std::string& name : must_go) std::ofstream(data / name) << "half";
    for (const std::string& name : must_stay) std::ofstream(data / name) << "someone's";

    AppState reloaded = AppState::load_exclusive().value();
    std::set<std::string> expected = saved;
    expected.insert(must_stay.begin(), must_stay.end());
    EXPECT_EQ(listing(data), expected);
    EXPECT_EQ(reloaded.manifests.size(), 2u);
}

}  // namespace
}  // namespace oh
