/*
 * Tests AppState against a temporary home folder: first start, loading and saving the files below
 * the data directory, adding, removing and recording scans of protected directories, and the
 * exclusive hold on that directory. Each test gets a user environment, a temporary tree to protect
 * and a fixed clock, which is passed to every call that stamps a time. Tests check the returned
 * errors by their display text and also what stays on disk. They compare file bytes, the recursive
 * listing, and inode plus modification time, which tells a rewritten file from an untouched one.
 * Saves put a temporary file in place by renaming it over the old one, so a save that fails
 * partway must leave earlier files intact.
 */
#include "core/storage/app_state.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/crypto/signing_key.h"
#include "core/fixed_clock.h"
#include "core/integrity/entries_digest.h"
#include "core/protect/data_protection.h"
#include "core/storage/data_folder_lock.h"
#include "core/storage/user_environment.h"

namespace oh {
namespace {

namespace fs = std::filesystem;
using oh::testing::TempTree;
using oh::testing::UserEnvironment;

// Reads the whole file as bytes, so text can be compared exactly, newlines included.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates missing parent folders and then truncates, so a test can plant a file anywhere below the
// data directory, even before the first load.
void write(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Paths are relative to the folder and cover folders and files alike, so "manifests" and
// "manifests/m1.json" both appear. A set makes the comparison independent of iteration order.
std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// Every field except the two paths is fixed, so two calls with the same name give equal entries. A
// read-back list can then be compared with a freshly built one.
FileEntry file_entry(const std::string& relative) {
    return FileEntry{"/p/" + relative,        relative,           std::string(64, 'c'), 7,
                     DateTime{1700000000, 5}, FileStatus::Unknown};
}

class AppStateTest : public ::testing::Test {
protected:
    // The data directory the load is expected to pick below the test home. Tests compare against
    // it and write into it before loading.
    fs::path data_dir() const {
        return fs::path(environment.home().root()) / ".local/share/ostrivan/OstrivanHalvek/data";
    }

    // On failure it records the error and returns a default state, so the test goes on and reports
    // every other difference instead of stopping.
    AppState load_ok() {
        Result<AppState> state = AppState::load();
        if (!state) ADD_FAILURE() << state.error().display();
        return state ? std::move(*state) : AppState{};
    }

    // Declared first, so the home it provides exists before the trees are made and before any load
    // runs.
    UserEnvironment environment;
    TempTree protected_tree;
    // Passed to every call that stamps a time, so the expected times are known; tests move it
    // forward by setting its time.
    testing::FixedClock clock_;
};

// A first start makes only the key file, readable and writable by the owner alone (mode 0600), and
// otherwise empty state with the default settings.
TEST_F(AppStateTest, FirstStartCreatesOnlyTheDataDirectoryAndTheSigningKey) {
    AppState state = load_ok();
    EXPECT_EQ(state.data_dir, data_dir());
    EXPECT_EQ(listing(data_dir()), (std::set<std::string>{"signing_key.bin"}));
    struct stat info {};
    ASSERT_EQ(stat((data_dir() / "signing_key.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(state.protected_paths.empty());
    EXPECT_EQ(state.settings, Settings::defaults());
    EXPECT_TRUE(state.manifests.empty());
    EXPECT_EQ(state.integrity_status, IntegrityStatus::Unknown);
    EXPECT_FALSE(state.last_scan_time.has_value());
    EXPECT_TRUE(state.event_chain_valid);
    ASSERT_NE(state.signing_key, nullptr);

    // The stored key is read back, not made again.
    const std::string blob = read(data_dir() / "signing_key.bin");
    // A second load must read the stored key rather than make a new one: the public key is the
    // same and the file bytes are unchanged.
    AppState again = load_ok();
    ASSERT_NE(again.signing_key, nullptr);
    EXPECT_EQ(again.signing_key->public_key(), state.signing_key->public_key());
    EXPECT_EQ(read(data_dir() / "signing_key.bin"), blob);
}

// Without HOME the data directory cannot be found, and the load fails with a storage error.
TEST_F(AppStateTest, NoUserFolderFailsTheLoad) {
    UserEnvironment::unset("HOME");
    Result<AppState> state = AppState::load();
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().display(), "Storage error: Failed to determine data directory");
}

// An empty protected list is saved as "[]", and the manifests folder is created even when it stays
// empty.
TEST_F(AppStateTest, SaveWritesPrettyFilesAndAlwaysTheManifestsFolder) {
    AppState state = load_ok();
    ASSERT_TRUE(state.save().has_value());
    EXPECT_EQ(read(data_dir() / "protected_paths.json"), "[]");
    EXPECT_EQ(read(data_dir() / "settings.json"), Settings::defaults().to_json_pretty());
    EXPECT_TRUE(fs::is_directory(data_dir() / "manifests"));
    EXPECT_TRUE(fs::is_empty(data_dir() / "manifests"));

    // An empty list still gets its own file, holding "[]".
    state.manifests["m1"] = {file_entry("a.txt")};
    state.manifests["empty"] = {};
    ASSERT_TRUE(state.save().has_value());
    EXPECT_EQ(read(data_dir() / "manifests/m1.json"), FileEntry::list_to_json_pretty({file_entry("a.txt")}));
    EXPECT_EQ(read(data_dir() / "manifests/empty.json"), "[]");
    // Nothing but the data files is left behind by the writes.
    EXPECT_EQ(listing(data_dir()),
              (std::set<std::string>{"signing_key.bin", "protected_paths.json", "settings.json", "manifests",
                                     "manifests/m1.json", "manifests/empty.json"}));
}

TEST_F(AppStateTest, ManifestFilesAreRecognisedByTheirExactExtension) {
    const std::string manifest = FileEntry::list_to_json_pretty({file_entry("a.txt")});
    // Only names ending in lowercase ".json" count, and the id is the part before that ending,
    // giving "x.y" and "plain". Upper case, no extension and ".json" alone give no key. "..json"
    // gives the id ".", which is skipped with one line on stderr.
    for (const char* name :
         {"notes.txt", "upper.JSON", ".json", "x.y.json", "plain.json", "noext", "..json"}) {
        write(data_dir() / "manifests" / name, manifest);
    }
    ::testing::internal::CaptureStderr();
    AppState state = load_ok();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    std::set<std::string> keys;
    for (const auto& [key, entries] : state.manifests) {
        keys.insert(key);
        EXPECT_EQ(entries, std::vector<FileEntry>{file_entry("a.txt")});
    }
    EXPECT_EQ(keys, (std::set<std::string>{"x.y", "plain"}));
    // "..json" names the id ".", which could never be written back.
    EXPECT_EQ(lines, "Skipping manifest with unsafe id: \".\"\n");
}

// One data file with bad content, and the start of the load error it must cause.
struct BadFile {
    std::string name;
    std::string file;  // below the data directory
    std::string content;
    std::string display_prefix;  // of the load's error
};

void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class AppStateBadFile : public AppStateTest, public ::testing::WithParamInterface<BadFile> {};

// After the failed load the file must still hold exactly what was written; the load neither
// repairs nor removes it.
TEST_P(AppStateBadFile, FailsTheLoadAndStaysUnchanged) {
    const BadFile& c = GetParam();
    write(data_dir() / c.file, c.content);
    Result<AppState> state = AppState::load();
    ASSERT_FALSE(state.has_value());
    EXPECT_TRUE(state.error().display().starts_with(c.display_prefix)) << state.error().display();
    EXPECT_EQ(read(data_dir() / c.file), c.content);
    // A reading failure comes through as the record reader words it.
    if (c.file == "protected_paths.json") {
        EXPECT_EQ(state.error(), ProtectedPath::list_from_json(c.content).error());
    } else if (c.file.starts_with("manifests/")) {
        EXPECT_EQ(state.error(), FileEntry::list_from_json(c.content).error());
    }
}

// A settings value of the wrong type, bytes that are not UTF-8 and a key file that is not a
// protected blob each fail the load with their own error kind.
INSTANTIATE_TEST_SUITE_P(
    Files, AppStateBadFile,
    ::testing::Values(BadFile{"corrupt_paths", "protected_paths.json", "[{\"id\": ", "Serialization error: "},
                      BadFile{"paths_not_a_list", "protected_paths.json", "{}", "Serialization error: "},
                      BadFile{"corrupt_settings", "settings.json", "{\"auto_scan\": 1}",
                              "Serialization error: "},
                      BadFile{"settings_not_utf8", "settings.json", "{\"\xff\"}",
                              "IO error: stream did not contain valid UTF-8"},
                      // A manifest fails the load even when no protected directory has its id.
                      BadFile{"orphan_manifest", "manifests/orphan.json", "[1,", "Serialization error: "},
                      BadFile{"foreign_key_blob", "signing_key.bin", "not a protected blob",
                              "Crypto error: DPAPI decryption failed"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// A folder at a manifest's name is not skipped: it fails the load with errno 21, "Is a directory".
TEST_F(AppStateTest, FolderNamedLikeAManifestFailsTheLoad) {
    fs::create_directories(data_dir() / "manifests/d.json");
    Result<AppState> state = AppState::load();
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().display(), "IO error: Is a directory (os error 21)");
}

// A plain file where the protection key's folder would be made causes protecting the new key to
// fail, and no key file is written.
TEST_F(AppStateTest, KeyThatCannotBeProtectedIsNeitherStoredNorKept) {
    // The protection key's folder cannot be made below a plain file.
    UserEnvironment::set("XDG_CONFIG_HOME", environment.home().write("not_a_folder", "x"));
    Result<AppState> state = AppState::load();
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().display(), "Crypto error: DPAPI encryption failed");
    EXPECT_FALSE(fs::exists(data_dir() / "signing_key.bin"));
}

// A 31-byte secret unprotects but is not taken as a key. The load still succeeds, with no signing
// key, and the file is left as it was.
TEST_F(AppStateTest, SecretOfAnotherLengthGivesNoKeyAndKeepsTheFile) {
    fs::create_directories(data_dir());
    std::vector<uint8_t> short_secret(31, 7);
    Result<std::vector<uint8_t>> blob = dpapi_protect(short_secret);
    ASSERT_TRUE(blob.has_value());
    const std::string bytes(blob->begin(), blob->end());
    write(data_dir() / "signing_key.bin", bytes);
    AppState state = load_ok();
    EXPECT_EQ(state.signing_key, nullptr);
    EXPECT_EQ(read(data_dir() / "signing_key.bin"), bytes);
}

// Two directories differing only in case are made, to show that paths are not folded.
TEST_F(AppStateTest, AddProtectedPathChecksExistenceFirstThenDuplicates) {
    AppState state = load_ok();
    const std::string dir = protected_tree.make_directory("Data");
    protected_tree.make_directory("data");

    Result<ProtectedPath> added = state.add_protected_path(dir, clock_);
    // The new record has a 36-character id, the clock's time and no scan yet. It is saved at once
    // as the only entry in the list.
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->path, dir);
    EXPECT_EQ(added->id.size(), 36u);
    EXPECT_EQ(added->added_at, clock_.time);
    EXPECT_EQ(added->file_count, 0u);
    EXPECT_EQ(added->status, IntegrityStatus::Unknown);
    EXPECT_FALSE(added->last_scan.has_value());
    EXPECT_FALSE(added->merkle_root.has_value());
    EXPECT_EQ(read(data_dir() / "protected_paths.json"), ProtectedPath::list_to_json_pretty({*added}));

    EXPECT_EQ(state.add_protected_path(dir, clock_).error().display(),
              "Invalid operation: Path already protected");
    // No normalisation: another case, a trailing separator and a file are other paths.
    EXPECT_TRUE(state.add_protected_path(protected_tree.path("data"), clock_).has_value());
    EXPECT_TRUE(state.add_protected_path(dir + "/", clock_).has_value());
    EXPECT_TRUE(state.add_protected_path(protected_tree.write("file.txt", "f"), clock_).has_value());
    EXPECT_EQ(state.protected_paths.size(), 4u);

    // Once the directory is removed, the same path is reported as not found rather than as already
    // protected, so existence is checked before duplicates. A path with a NUL byte is also not
    // found, and neither call adds anything.
    fs::remove(dir);
    EXPECT_EQ(state.add_protected_path(dir, clock_).error().display(), "Path not found: " + dir);
    const std::string with_nul = protected_tree.root() + std::string("\0x", 2);
    EXPECT_EQ(state.add_protected_path(with_nul, clock_).error(), AppError::path_not_found(with_nul));
    EXPECT_EQ(state.protected_paths.size(), 4u);
}

// Removing drops the record and its manifest from memory but leaves the manifest file, which the
// next load reads back as a manifest with no directory.
TEST_F(AppStateTest, RemovedDirectorysManifestComesBackAtTheNextLoad) {
    AppState state = load_ok();
    ProtectedPath added = *state.add_protected_path(protected_tree.root(), clock_);
    state.manifests[added.id] = {file_entry("a.txt")};
    ASSERT_TRUE(state.record_scan_result(added.id, RecordedScan{1, "root", std::nullopt, std::nullopt, IntegrityStatus::Verified}, clock_).has_value());

    ASSERT_TRUE(state.remove_protected_path(added.id).has_value());
    EXPECT_TRUE(state.protected_paths.empty());
    EXPECT_FALSE(state.manifests.contains(added.id));
    // A second removal finds no record.
    EXPECT_EQ(state.remove_protected_path(added.id).error().display(), "Path not found: " + added.id);

    AppState reloaded = load_ok();
    EXPECT_TRUE(reloaded.protected_paths.empty());
    ASSERT_TRUE(reloaded.manifests.contains(added.id));
    EXPECT_EQ(reloaded.manifests[added.id], std::vector<FileEntry>{file_entry("a.txt")});
}

TEST_F(AppStateTest, RecordScanResultUpdatesTheFirstMatchAndSaves) {
    AppState state = load_ok();
    // Recording for an id that is not protected writes nothing at all.
    ASSERT_TRUE(state.record_scan_result("nobody", RecordedScan{3, "r", std::nullopt, std::nullopt, IntegrityStatus::Compromised}, clock_).has_value());
    EXPECT_EQ(listing(data_dir()), (std::set<std::string>{"signing_key.bin"}));

    ProtectedPath added = *state.add_protected_path(protected_tree.root(), clock_);
    state.manifests[added.id] = {file_entry("a.txt"), file_entry("b.txt")};
    clock_.time = DateTime{1800000000, 7};
    // The record takes the count, merkle root and status from the scan, and the clock's new time
    // as its last scan.
    ASSERT_TRUE(
        state.record_scan_result(added.id, RecordedScan{2, "abc", std::nullopt, std::nullopt, IntegrityStatus::Compromised}, clock_).has_value());
    const ProtectedPath& recorded = state.protected_paths.front();
    EXPECT_EQ(recorded.file_count, 2u);
    EXPECT_EQ(recorded.merkle_root, "abc");
    EXPECT_EQ(recorded.status, IntegrityStatus::Compromised);
    ASSERT_TRUE(recorded.last_scan.has_value());
    EXPECT_EQ(recorded.last_scan, clock_.time);

    // A scan with no merkle root clears the stored one, and a reload matches what was recorded.
    ASSERT_TRUE(
        state.record_scan_result(added.id, RecordedScan{0, std::nullopt, std::nullopt, std::nullopt, IntegrityStatus::Verified}, clock_).has_value());
    AppState reloaded = load_ok();
    EXPECT_EQ(reloaded.protected_paths, state.protected_paths);
    EXPECT_FALSE(reloaded.protected_paths.front().merkle_root.has_value());
    EXPECT_EQ(reloaded.manifests[added.id], state.manifests[added.id]);
}

// A climbing path, a backslash and an empty id are each refused. The save reports an error, yet
// the safe manifest is still written.
TEST_F(AppStateTest, UnsafeIdsNeverBecomeFileNames) {
    AppState state = load_ok();
    state.manifests["../../escaped"] = {file_entry("x")};
    state.manifests["a\\b"] = {file_entry("x")};
    state.manifests[""] = {file_entry("x")};
    state.manifests["fine"] = {file_entry("y")};
    Result<void> saved = state.save();
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(
        saved.error().display().starts_with("Storage error: Refusing to name a manifest file after the id "))
        << saved.error().display();
    // The safe manifest is written all the same, and nothing lands elsewhere.
    EXPECT_EQ(listing(data_dir() / "manifests"), (std::set<std::string>{"fine.json"}));
    EXPECT_FALSE(fs::exists(data_dir().parent_path() / "escaped.json"));
}

// A save that fails partway (here a file-size limit makes a write fail) leaves
// every file it did not finish exactly as it was.
struct Interruption {
    std::string name;
    // The RLIMIT_FSIZE for the second save. 16 bytes stops the first write; 64 KiB lets the small
    // files through but stops the 5000-entry manifest.
    rlim_t size_limit;
    bool paths_replaced;  // whether protected_paths.json and settings.json got through
    // A folder scanned before has its new record written before its manifest;
    // a first scan writes the manifest first.
    bool scanned_before = true;
};

void PrintTo(const Interruption& c, std::ostream* os) {
    *os << c.name;
}

class AppStateInterruptedSave : public AppStateTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(AppStateInterruptedSave, LeavesEveryPreviousFileIntactAndParseable) {
    const Interruption& c = GetParam();
    AppState state = load_ok();
    ProtectedPath added = *state.add_protected_path(protected_tree.root(), clock_);
    state.manifests[added.id] = {file_entry("old.txt")};
    // Gives the folder a last scan and an entries digest, so it counts as scanned before; this
    // selects the order in which the save writes.
    if (c.scanned_before) {
        state.protected_paths.front().last_scan = clock_.now();
        state.protected_paths.front().entries_digest = entries_digest(state.manifests[added.id]);
    }
    ASSERT_TRUE(state.save().has_value());
    const std::string old_paths = read(data_dir() / "protected_paths.json");
    const std::string old_settings = read(data_dir() / "settings.json");
    const std::string old_manifest = read(data_dir() / "manifests" / (added.id + ".json"));

    // 5000 entries make the new manifest far larger than the 64 KiB limit.
    state.protected_paths.front().file_count = 5000;
    state.settings.max_event_history = 7;
    state.manifests[added.id].clear();
    for (int i = 0; i < 5000; ++i) state.manifests[added.id].push_back(file_entry("new" + std::to_string(i)));
    if (c.scanned_before) {
        ProtectedPath& record = state.protected_paths.front();
        // The digests move on as a rescan would leave them, with the previous digest taking the
        // old value.
        record.previous_entries_digest = record.entries_digest;
        record.entries_digest = entries_digest(state.manifests[added.id]);
    }

    // A write past the limit would otherwise raise SIGXFSZ and end the process. With the signal
    // ignored, the write fails with errno 27 instead. The limit and the handler are restored right
    // after the save, before any assertion can return early.
    rlimit saved_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_limit;
    limit.rlim_cur = c.size_limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Result<void> result = state.save();
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "IO error: File too large (os error 27)");
    // In every case the manifest keeps its old bytes.
    EXPECT_EQ(read(data_dir() / "manifests" / (added.id + ".json")), old_manifest);
    // When the small files got through, they already describe the new state while the manifest is
    // still old; otherwise all three files are untouched.
    if (c.paths_replaced) {
        EXPECT_EQ(read(data_dir() / "protected_paths.json"),
                  ProtectedPath::list_to_json_pretty(state.protected_paths));
        EXPECT_EQ(read(data_dir() / "settings.json"), state.settings.to_json_pretty());
    } else {
        EXPECT_EQ(read(data_dir() / "protected_paths.json"), old_paths);
        EXPECT_EQ(read(data_dir() / "settings.json"), old_settings);
    }
    // No temporary file is left behind, and the next start reads everything.
    EXPECT_EQ(listing(data_dir() / "manifests"), (std::set<std::string>{added.id + ".json"}));
    AppState reloaded = load_ok();
    EXPECT_EQ(reloaded.manifests[added.id], std::vector<FileEntry>{file_entry("old.txt")});
}

// With no earlier scan the manifest is written first, so its failure stops the save before either
// small file is replaced.
INSTANTIATE_TEST_SUITE_P(Limits, AppStateInterruptedSave,
                         ::testing::Values(Interruption{"first_write", 16, false},
                                           Interruption{"manifest_write", 64 * 1024, true},
                                           Interruption{"first_scan_manifest_write", 64 * 1024, false, false}),
                         [](const ::testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// Inode and modification time. A file replaced by rename gets a new inode, so equal identities
// show a file was neither rewritten nor replaced.
struct FileIdentity {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Uses EXPECT rather than ASSERT, so a missing file is reported and a zeroed identity is returned.
FileIdentity identity_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return FileIdentity{info.st_ino, info.st_mtim};
}

TEST_F(AppStateTest, ChangesThatLeaveAManifestAloneDoNotRewriteItsFile) {
    AppState state = load_ok();
    ProtectedPath first = *state.add_protected_path(protected_tree.root(), clock_);
    TempTree other_tree;
    ProtectedPath second = *state.add_protected_path(other_tree.root(), clock_);
    state.store_manifest(first.id, {file_entry("a.txt")});
    state.store_manifest(second.id, {file_entry("b.txt")});
    ASSERT_TRUE(state.save().has_value());
    const fs::path first_file = data_dir() / "manifests" / (first.id + ".json");
    const fs::path second_file = data_dir() / "manifests" / (second.id + ".json");
    const FileIdentity first_before = identity_of(first_file);
    const FileIdentity second_before = identity_of(second_file);
    const FileIdentity settings_before = identity_of(data_dir() / "settings.json");

    // A settings change replaces settings.json (a new file renamed over the old) and nothing else.
    state.settings.exclude_patterns.push_back("*.iso");
    // Only settings.json gets a new inode; both manifest files keep theirs.
    ASSERT_TRUE(state.save().has_value());
    EXPECT_EQ(identity_of(first_file), first_before);
    EXPECT_EQ(identity_of(second_file), second_before);
    EXPECT_NE(identity_of(data_dir() / "settings.json").inode, settings_before.inode);
    EXPECT_EQ(read(data_dir() / "settings.json"), state.settings.to_json_pretty());

    // Adding and removing directories leave the manifests alone as well.
    TempTree third_tree;
    // Adding and removing save the protected list at once, yet both manifest files keep their
    // identity, the removed directory's file included.
    ASSERT_TRUE(state.add_protected_path(third_tree.root(), clock_).has_value());
    ASSERT_TRUE(state.remove_protected_path(second.id).has_value());
    EXPECT_EQ(identity_of(first_file), first_before);
    EXPECT_EQ(identity_of(second_file), second_before);

    // A scan of one directory writes its own manifest only.
    state.store_manifest(first.id, {file_entry("a.txt"), file_entry("c.txt")});
    // Recording the scan saves and writes the first manifest, which was stored with a new list;
    // the second manifest keeps its identity.
    ASSERT_TRUE(
        state.record_scan_result(first.id, RecordedScan{2, std::nullopt, std::nullopt, std::nullopt, IntegrityStatus::Verified}, clock_).has_value());
    EXPECT_NE(identity_of(first_file).inode, first_before.inode);
    EXPECT_EQ(read(first_file), FileEntry::list_to_json_pretty({file_entry("a.txt"), file_entry("c.txt")}));
    EXPECT_EQ(identity_of(second_file), second_before);

    // A list edited in place is written once it is marked as changed.
    state.manifests[first.id][0].hash = std::string(64, 'd');
    // Editing an entry through manifests does not mark the list as changed. manifest_changed marks
    // it, and the next save writes it.
    state.manifest_changed(first.id);
    ASSERT_TRUE(state.save().has_value());
    EXPECT_EQ(read(first_file), FileEntry::list_to_json_pretty(state.manifests[first.id]));
}

TEST_F(AppStateTest, ManifestsThatASaveWouldWriteDifferentlyAreRewrittenAtTheNextSave) {
    const std::string canonical = FileEntry::list_to_json_pretty({file_entry("a.txt")});
    std::string with_extra_key = canonical;
    // Inserts an extra "note" member before the first entry's path line. The file reads back to
    // the same list but differs from the text a save writes.
    with_extra_key.insert(with_extra_key.find("    \"path\""), "    \"note\": 1,\n");
    write(data_dir() / "manifests" / "kept.json", canonical);
    write(data_dir() / "manifests" / "edited.json", with_extra_key);
    AppState state = load_ok();
    const FileIdentity kept_before = identity_of(data_dir() / "manifests" / "kept.json");
    // A save rewrites a manifest whose text differs from what it would write, even though the list
    // itself is unchanged. The canonical file keeps its inode and time.
    ASSERT_TRUE(state.save().has_value());
    EXPECT_EQ(read(data_dir() / "manifests" / "edited.json"), canonical);
    EXPECT_EQ(identity_of(data_dir() / "manifests" / "kept.json"), kept_before);
}

TEST_F(AppStateTest, SaveIntoAReadOnlyFolderKeepsTheOldFiles) {
    // Root ignores permission bits, so the save would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    AppState state = load_ok();
    ASSERT_TRUE(state.save().has_value());
    // Mode 0500 stops files being made in the folder, so no temporary can be written. The mode is
    // put back before any assertion can return.
    ASSERT_EQ(chmod(data_dir().c_str(), 0500), 0);
    state.settings.auto_scan = true;
    Result<void> result = state.save();
    chmod(data_dir().c_str(), 0700);
    ASSERT_FALSE(result.has_value());
    // settings.json keeps the defaults even though auto_scan was changed in memory.
    EXPECT_EQ(read(data_dir() / "settings.json"), Settings::defaults().to_json_pretty());
}

}  // namespace
}  // namespace oh

namespace oh {
namespace {

// The same fixture, grouping the tests of load_exclusive.
class ExclusiveLoadTest : public AppStateTest {};

TEST_F(ExclusiveLoadTest, ASecondHolderIsRefusedUntilTheFirstStateIsGone) {
    // The first state holds the data directory. A copy of it shares the hold, so a second
    // exclusive load is refused with kDataDirectoryInUse followed by the directory path.
    std::optional<AppState> first(AppState::load_exclusive().value());
    ASSERT_NE(first->data_dir_lock, nullptr);
    {
        // A copy of the state shares the hold; the lock is the directory's, not the copy's.
        AppState copy = *first;
        Result<AppState> second = AppState::load_exclusive();
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), AppError::storage(std::string(kDataDirectoryInUse) + data_dir().string()));
        EXPECT_EQ(second.error().debug(), "Storage(\"Data directory is in use by another running instance: " +
                                              data_dir().string() + "\")");
    }
    // The first state still holds the lock after the copy ends, so the load is still refused.
    EXPECT_FALSE(AppState::load_exclusive().has_value()) << "the copy's end released the lock";
    // The lock adds no file to the folder.
    EXPECT_EQ(listing(data_dir()), (std::set<std::string>{"signing_key.bin"}));
    // An exclusive load succeeds only once every state holding the lock is gone.
    first.reset();
    EXPECT_TRUE(AppState::load_exclusive().has_value());
    // Loading without the lock (tools, tests) is not refused.
    std::optional<AppState> held(AppState::load_exclusive().value());
    // load_from does not take the lock, so it works while another state holds it.
    EXPECT_TRUE(AppState::load_from(data_dir()).has_value());
}

TEST_F(ExclusiveLoadTest, RemovesTheTemporariesOfAnInterruptedSave) {
    AppState state = load_ok();
    ProtectedPath added = *state.add_protected_path(protected_tree.root(), clock_);
    state.manifests[added.id] = {file_entry("a.txt")};
    ASSERT_TRUE(state.save().has_value());
    const auto saved = listing(data_dir());
    // What a crash between the temporary write and the rename leaves behind.
    write(data_dir() / ".settings.json.tmp-999-0-12345", "{\"half");
    write(data_dir() / "manifests" / ("." + added.id + ".json.tmp-999-3-1"), "[");
    write(data_dir() / "notes.tmp-1-2-3", "kept: not a name the writer gives");

    // The reload still matches the saved state, ignoring the half-written temporaries.
    AppState reloaded = AppState::load_exclusive().value();
    std::set<std::string> expected = saved;
    expected.insert("notes.tmp-1-2-3");
    EXPECT_EQ(listing(data_dir()), expected);
    EXPECT_EQ(reloaded.protected_paths, state.protected_paths);
}

TEST_F(ExclusiveLoadTest, AnotherHoldersTemporariesAreNotTouched) {
    std::optional<AppState> first(AppState::load_exclusive().value());
    write(data_dir() / ".settings.json.tmp-1-0-1", "in flight");
    // A refused load must not clean up, since the temporary may be another holder's write in
    // flight.
    EXPECT_FALSE(AppState::load_exclusive().has_value());
    EXPECT_TRUE(fs::exists(data_dir() / ".settings.json.tmp-1-0-1"));
}

// A hand-edited id that could not name a manifest file stops the load, before
// any file is written, instead of failing the first scan after its other files
// were saved.
TEST_F(AppStateTest, UnsafeProtectedDirectoryIdsAreRefusedAtLoad) {
    // shown is the id as the message's debug form quotes it, with a backslash doubled and a NUL
    // written as \0.
    const struct {
        const char* name;
        std::string id;
        std::string shown;  // in the message's debug form
    } cases[] = {
        {"empty", "", "\"\""},
        {"point", ".", "\".\""},
        {"two points", "..", "\"..\""},
        {"slash", "../../x", "\"../../x\""},
        {"backslash", "a\\b", "\"a\\\\b\""},
        {"nul", std::string("a\0b", 3), "\"a\\0b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A safe record comes first, so the check must look past the first record.
        ProtectedPath safe{"5a3c8f1e-0000-4000-8000-000000000001",
                           "/p",
                           DateTime{1700000000, 0},
                           std::nullopt,
                           0,
                           IntegrityStatus::Unknown,
                           std::nullopt};
        ProtectedPath unsafe = safe;
        unsafe.id = c.id;
        const std::string text = ProtectedPath::list_to_json_pretty({safe, unsafe});
        write(data_dir() / "protected_paths.json", text);
        // The listing must be the same afterwards: a refused load creates nothing, not even the
        // signing key.
        const auto before = listing(data_dir());
        Result<AppState> state = AppState::load_from(data_dir());
        ASSERT_FALSE(state.has_value());
        EXPECT_EQ(state.error().display(),
                  "Storage error: Protected directory id cannot name a manifest file: " + c.shown);
        EXPECT_EQ(read(data_dir() / "protected_paths.json"), text);
        EXPECT_EQ(listing(data_dir()), before);
    }
}

// A FIFO where a data file is expected is refused at once, never waited on.
TEST_F(AppStateTest, FifoInPlaceOfADataFileFailsTheLoadWithoutBlocking) {
    // If opening a FIFO blocked, SIGALRM's default action would end the process, turning a hang
    // into a failure instead of a stuck run.
    alarm(20);
    for (const char* file :
         {"protected_paths.json", "settings.json", "manifests/m.json", "signing_key.bin"}) {
        SCOPED_TRACE(file);
        // A fresh directory on each pass, so only the one FIFO is present.
        fs::remove_all(data_dir());
        fs::create_directories(data_dir() / "manifests");
        ASSERT_EQ(::mkfifo((data_dir() / file).c_str(), 0644), 0);
        Result<AppState> state = AppState::load();
        ASSERT_FALSE(state.has_value());
        // Each of the four files gives the same error, "Operation not supported" (errno 95).
        EXPECT_EQ(state.error(), AppError::io("Operation not supported (os error 95)"));
    }
    alarm(0);
}

// A FIFO that takes a state file's place while the program runs is not waited
// on by the save either: the file is written anew in its place.
TEST_F(AppStateTest, FifoInPlaceOfAStateFileIsReplacedBySaveWithoutBlocking) {
    AppState state = load_ok();
    ProtectedPath added = *state.add_protected_path(protected_tree.root(), clock_);
    state.manifests[added.id] = {file_entry("a.txt")};
    ASSERT_TRUE(state.save().has_value());
    // The two small files are compared with what is on disk, so a save puts them
    // back; a manifest is written only once its list has changed.
    const std::string manifest = "manifests/" + added.id + ".json";
    alarm(20);
    for (const std::string& file :
         std::vector<std::string>{"settings.json", "protected_paths.json", manifest}) {
        SCOPED_TRACE(file);
        fs::remove(data_dir() / file);
        ASSERT_EQ(::mkfifo((data_dir() / file).c_str(), 0644), 0);
        // A FIFO in place of the manifest is replaced only when the list has changed, so a new
        // list is stored first.
        if (file == manifest) state.store_manifest(added.id, {file_entry("a.txt"), file_entry("b.txt")});
        // Each save must succeed and leave a regular file where the FIFO was.
        ASSERT_TRUE(state.save().has_value());
        EXPECT_EQ(fs::status(data_dir() / file).type(), fs::file_type::regular);
    }
    alarm(0);
    // After all three replacements, each file holds the state's current text.
    EXPECT_EQ(read(data_dir() / "settings.json"), state.settings.to_json_pretty());
    EXPECT_EQ(read(data_dir() / "protected_paths.json"),
              ProtectedPath::list_to_json_pretty(state.protected_paths));
    EXPECT_EQ(read(data_dir() / manifest), FileEntry::list_to_json_pretty(state.manifests[added.id]));
}

}  // namespace
}  // namespace oh
