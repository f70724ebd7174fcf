// export_report never writes over the program's own files: a target in the
// data folder or the data-protection key folder is refused, however it is
// reached, and nothing is written; an ordinary target still gets its report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "commands/command_test_fixture.h"
#include "core/protect/data_protection.h"

namespace oh::testing {
namespace {

// Every file below `folder` with its bytes (links as "-> target", folders as "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keys are paths relative to folder, so snapshots taken before and after a command compare
    // entry by entry.
    std::map<std::string, std::string> files;
    // A folder that does not exist gives an empty map, which still compares equal if nothing
    // creates it.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links are recorded by their target text rather than followed, so a link that is
        // retargeted or replaced by a file changes the snapshot.
        files[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                      : entry.is_directory() ? "<dir>"
                                             : read_text(entry.path());
    }
    return files;
}

// Each test starts from a state with one protected and scanned folder, so the data folder holds
// its chain, manifest and other files. outside_ is an ordinary folder for links and for targets
// that must still work.
class ReportTargetTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // A state with a manifest and an event, so every kind of own file is there.
        const std::string id = protect(make_tree("docs", {{"a.txt", "a"}}));
        // The scan writes the manifest whose path is taken on the next line.
        ok("scan_path", {{"pathId", id}});
        manifest_ = data_dir_ / "manifests" / (id + ".json");
        // Dereferenced without a check; the key folder must exist in the fixture for these tests
        // to run.
        key_folder_ = *protection_key_folder();
        outside_ = root_ / "out";
        fs::create_directories(outside_);
    }

    // The refusal names the data folder as the fixture holds it, not the chosen target, so one
    // string fits every data-folder case.
    std::string data_refusal() const {
        return "The report cannot be written into the program's data folder: " + data_dir_.string();
    }
    // Key-folder cases expect this message instead, again naming the folder rather than the
    // target.
    std::string key_refusal() const {
        return "The report cannot be written into the program's data-protection key folder: " +
               key_folder_.string();
    }

    fs::path manifest_;
    fs::path key_folder_;
    fs::path outside_;
};

TEST_F(ReportTargetTest, TargetsInTheProgramsOwnFoldersAreRefusedAndNothingIsWritten) {
    struct Case {
        std::string name;
        std::function<fs::path()> target;  // prepares what the case needs and gives the dialog's answer
        bool key_folder;
    };
    // Each lambda runs inside the loop just before its case, so the links it makes already exist
    // when the before-snapshots are taken.
    const std::vector<Case> cases = {
        {"the event chain", [&] { return data_dir_ / "event_chain.json"; }, false},
        {"a manifest", [&] { return manifest_; }, false},
        {"the signing key", [&] { return data_dir_ / "signing_key.bin"; }, false},
        {"settings.json", [&] { return data_dir_ / "settings.json"; }, false},
        {"a new file in the data folder", [&] { return data_dir_ / "report.json"; }, false},
        {"a new file in the manifests folder", [&] { return data_dir_ / "manifests" / "x.json"; }, false},
        {"the data folder itself", [&] { return data_dir_; }, false},
        {"a path that climbs back in", [&] { return data_dir_ / "manifests" / ".." / "event_chain.json"; },
         false},
        {"the data-protection key", [&] { return key_folder_ / "data_protection.key"; }, true},
        {"a new file in the key folder", [&] { return key_folder_ / "report.txt"; }, true},
        {"a link to the signing key",
         [&] {
             // An absolute symlink placed outside; the path the dialog returns does not lie in the
             // data folder at all.
             fs::create_symlink(data_dir_ / "signing_key.bin", outside_ / "key-link");
             return outside_ / "key-link";
         },
         false},
        {"a relative link to the event chain",
         [&] {
             // The link's text is relative to outside_, so only resolving it from the link's own
             // folder leads into the data folder.
             fs::create_symlink(fs::relative(data_dir_ / "event_chain.json", outside_),
                                outside_ / "rel-link");
             return outside_ / "rel-link";
         },
         false},
        {"a link to a link to a manifest",
         [&] {
             // Two hops: second points to first, which points to the manifest.
             fs::create_symlink(manifest_, outside_ / "first");
             fs::create_symlink(outside_ / "first", outside_ / "second");
             return outside_ / "second";
         },
         false},
        {"a dangling link that would create a file in the data folder",
         [&] {
             // The link's target does not exist yet, so opening it for writing would create a new
             // file inside manifests.
             fs::create_symlink(data_dir_ / "manifests" / "planted.json", outside_ / "dangling");
             return outside_ / "dangling";
         },
         false},
        {"a file below a link to the data folder",
         [&] {
             // Here the link is a parent folder of the target rather than the target itself.
             fs::create_directory_symlink(data_dir_, outside_ / "data-link");
             return outside_ / "data-link" / "protected_paths.json";
         },
         false},
        {"a link to the data-protection key",
         [&] {
             fs::create_symlink(key_folder_ / "data_protection.key", outside_ / "dp-link");
             return outside_ / "dp-link";
         },
         true},
        {"a hard link to the signing key",
         [&] {
             // A hard link has no link text to follow. The path lies in outside_, and only the
             // file it names is shared with the signing key.
             fs::create_hard_link(data_dir_ / "signing_key.bin", outside_ / "hard-key");
             return outside_ / "hard-key";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.target();
        dialogs_.save_answer = target.string();
        const auto data_before = snapshot(data_dir_);
        const auto key_before = snapshot(key_folder_);
        const auto outside_before = snapshot(outside_);
        // Both forms must be refused with the same message, so the check happens whichever form is
        // chosen.
        for (const char* format : {"json", "txt"}) {
            EXPECT_EQ(error_of("export_report", {{"format", format}}),
                      c.key_folder ? key_refusal() : data_refusal())
                << format;
        }
        // Equal snapshots of all three folders show that nothing was created, truncated,
        // retargeted or removed by the refused exports.
        EXPECT_EQ(snapshot(data_dir_), data_before);
        EXPECT_EQ(snapshot(key_folder_), key_before);
        EXPECT_EQ(snapshot(outside_), outside_before);
        // The refusal gave the shared hold back.
        ExclusiveGuard writer(shared_->lock);
    }
    // Still a working state: the chain verifies, the signing key opens.
    reload();
    // After reloading from disk, the chain still verifies, so no refused export touched the files
    // it depends on.
    EXPECT_EQ(ok("verify_event_chain")["valid"], true);
}

// Checks that the refusals above are narrow: ordinary files, links leading outside and look-alike
// names all still receive the report.
TEST_F(ReportTargetTest, OrdinaryTargetsStillGetTheirReport) {
    const fs::path ordinary = outside_ / "report.json";
    const fs::path elsewhere = outside_ / "real.txt";
    // Given old content so the assertion below can see that the report went through the link into
    // this file.
    write_text(elsewhere, "old");
    fs::create_symlink(elsewhere, outside_ / "link-elsewhere");
    // A name that only looks like the program's own files, outside their folders.
    const fs::path look_alike = outside_ / "data" / "event_chain.json";
    fs::create_directories(look_alike.parent_path());
    // Each target receives a JSON report that begins with generated_at.
    for (const fs::path& target : {ordinary, outside_ / "link-elsewhere", look_alike}) {
        SCOPED_TRACE(target.string());
        dialogs_.save_answer = target.string();
        EXPECT_EQ(run("export_report", {{"format", "json"}}).text, "null");
        EXPECT_TRUE(read_text(target).starts_with("{\n  \"generated_at\"")) << read_text(target);
    }
    // The export writes through the link rather than replacing the link with a regular file.
    EXPECT_TRUE(fs::is_symlink(outside_ / "link-elsewhere")) << "the report replaced the link";
    EXPECT_TRUE(read_text(elsewhere).starts_with("{\n"));
}

}  // namespace
}  // namespace oh::testing
