#include "core/storage/app_state.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "core/crypto/random.h"
#include "core/crypto/signing_key.h"
#include "core/integrity/entry_name.h"
#include "core/io/atomic_file.h"
#include "core/json/json_error.h"
#include "core/protect/data_protection.h"
#include "core/storage/data_folder_lock.h"
#include "core/storage/manifest_names.h"
#include "core/storage/user_folders.h"
#include "core/text/clock.h"
#include "core/text/debug_text.h"

namespace oh {
namespace {

constexpr const char* kProtectedPathsFile = "protected_paths.json";
constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kManifestsFolder = "manifests";
constexpr const char* kSigningKeyFile = "signing_key.bin";
// The event chain writes its own files here (the chain and its kept view);
// named for the clean-up only.
constexpr const char* kEventChainFile = "event_chain.json";
constexpr const char* kEventChainViewFile = "event_chain_view.json";

// The first record with this id, or null.
template <typename Paths>
auto path_with_id(Paths& paths, std::string_view id) -> decltype(&paths.front()) {
    auto found = std::find_if(paths.begin(), paths.end(), [&](const ProtectedPath& p) { return p.id == id; });
    return found == paths.end() ? nullptr : &*found;
}

// "Exists" means its metadata can be read; any failure counts as absent.
bool metadata_readable(const std::filesystem::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The two small files are compared with what the disk holds, so a file
// that already holds these bytes is left alone, sparing the rewrite and its
// two fsyncs.
Result<void> store_file(const std::filesystem::path& path, const std::string& text) {
    if (Result<std::string> current = read_file(path); current && *current == text) return {};
    return write_file_atomic(path, text);
}

// The data folder and its manifests folder list the names and hashes of the
// user's protected files, so a new one is the user's alone; one that exists
// keeps its mode, and the parents above it are ordinary folders.
Result<void> create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return fail(AppError::from_errno(error.value()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(AppError::from_errno(errno));
    if (std::filesystem::is_directory(folder, error)) return {};
    return fail(AppError::from_errno(error ? error.value() : ENOTDIR));
}

// Overwrites a secret's bytes before their memory is given back.
template <class Bytes>
void wipe(Bytes& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Whether a save would write exactly this file's text for the entries read
// from it, compared piece by piece so that no second copy is made.
bool manifest_text_matches(const std::vector<FileEntry>& entries, std::string_view text) {
    size_t offset = 0;
    Result<void> compared =
        FileEntry::write_list_pretty(entries, [&](std::string_view piece) -> Result<void> {
            if (text.substr(offset, piece.size()) != piece) return fail(AppError::io("differs"));
            offset += piece.size();
            return {};
        });
    return compared.has_value() && offset == text.size();
}

// verify_file opens a file by its stored bytes and scans tell files apart by
// them, so bytes that disagree with the entry's text would make it answer for
// another file, perhaps outside the folder: such a manifest is malformed.
Result<void> require_agreeing_raw_paths(const std::vector<FileEntry>& entries) {
    for (const FileEntry& entry : entries) {
        if (raw_path_agrees(entry)) continue;
        return fail(json::invalid_value(json::found_string(*entry.raw_path),
                                        "the bytes of the entry's path inside its folder")
                        .to_app_error());
    }
    return {};
}

Result<void> load_manifests(const std::filesystem::path& folder,
                            std::unordered_map<std::string, std::vector<FileEntry>>& manifests,
                            std::vector<std::string>& matching_files) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) return fail(AppError::from_errno(error.value()));
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return fail(AppError::from_errno(error.value()));
        const std::filesystem::path& path = listing->path();
        std::optional<std::string> key = manifest_key_of_file_name(path.filename().native());
        if (!key) continue;
        if (!is_safe_manifest_id(*key)) {
            // Such a key could never be saved back under its own name.
            std::fprintf(stderr, "Skipping manifest with unsafe id: %s\n", debug_quoted(*key).c_str());
            continue;
        }
        Result<std::string> text = read_text_file(path);
        if (!text) return fail(std::move(text.error()));
        Result<std::vector<FileEntry>> entries = FileEntry::list_from_json(*text);
        if (!entries) return fail(std::move(entries.error()));
        if (Result<void> agrees = require_agreeing_raw_paths(*entries); !agrees)
            return fail(std::move(agrees.error()));
        // A file that a save would write differently is written at the next save.
        if (manifest_text_matches(*entries, *text))
            matching_files.push_back(*key);
        else
            std::erase(matching_files, *key);
        manifests.insert_or_assign(std::move(*key), std::move(*entries));
    }
    if (error) return fail(AppError::from_errno(error.value()));
    return {};
}

// A hand-edited id that cannot name a manifest file would make the first scan of
// its directory fail after the scan's other files were saved, and two
// directories with one id would share one manifest, each scan comparing against
// the other's files; refused here, the start stops before anything is changed
// and the report names the id.
Result<void> require_safe_ids(const std::vector<ProtectedPath>& paths) {
    std::unordered_set<std::string_view> seen;
    for (const ProtectedPath& path : paths) {
        if (!is_plain_manifest_id(path.id)) {
            return fail(AppError::storage("Protected directory id cannot name a manifest file: " +
                                          debug_quoted(path.id)));
        }
        if (!manifest_id_fits_file_name(path.id)) {
            return fail(AppError::storage("Protected directory id is too long to name a manifest file: " +
                                          debug_quoted(path.id)));
        }
        if (!seen.insert(path.id).second) {
            return fail(
                AppError::storage("Protected directory id is used more than once: " + debug_quoted(path.id)));
        }
    }
    return {};
}

// What the writer may have left half-written: the state files in the data
// folder, and in the manifests folder the manifests of the directories and
// manifests this state knows.
Result<void> remove_stale_temporaries(const AppState& state) {
    const auto is_state_file = [](std::string_view target) {
        for (std::string_view own : {kProtectedPathsFile, kSettingsFile, kSigningKeyFile, kEventChainFile, kEventChainViewFile})
            if (target == own) return true;
        return false;
    };
    if (Result<void> removed = remove_stale_temporary_files(state.data_dir, is_state_file); !removed)
        return removed;
    std::unordered_set<std::string> manifests;
    for (const ProtectedPath& path : state.protected_paths) manifests.insert(manifest_file_name(path.id));
    for (const auto& [id, entries] : state.manifests) manifests.insert(manifest_file_name(id));
    return remove_stale_temporary_files(state.data_dir / kManifestsFolder, [&](std::string_view target) {
        return manifests.contains(std::string(target));
    });
}

Result<std::shared_ptr<const SigningKey>> make_signing_key(const std::filesystem::path& file) {
    std::array<uint8_t, SigningKey::kSeedSize> seed{};
    fill_random(seed);  // throws when the random source fails: fatal at start-up
    auto key = std::make_shared<const SigningKey>(signing_key_from_bytes(seed));
    Result<std::vector<uint8_t>> blob = dpapi_protect(seed);
    wipe(seed);
    if (!blob) return fail(std::move(blob.error()));
    const std::string_view bytes(reinterpret_cast<const char*>(blob->data()), blob->size());
    if (Result<void> written = write_file_atomic(file, bytes, 0600, ExistingMode::Replace); !written)
        return fail(std::move(written.error()));
    return key;
}

Result<std::shared_ptr<const SigningKey>> read_signing_key(const std::filesystem::path& file) {
    Result<std::string> blob = read_file(file);
    if (!blob) return fail(std::move(blob.error()));
    Result<std::vector<uint8_t>> seed = dpapi_unprotect(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(blob->data()), blob->size()));
    if (!seed) return fail(std::move(seed.error()));
    std::shared_ptr<const SigningKey> key;
    // A secret of another length gives no key; the file is left as it is.
    if (seed->size() == SigningKey::kSeedSize) {
        key = std::make_shared<const SigningKey>(signing_key_from_bytes(
            std::span<const uint8_t, SigningKey::kSeedSize>(seed->data(), SigningKey::kSeedSize)));
    }
    wipe(*seed);
    return key;
}

}  // namespace

Result<AppState> AppState::load() {
    std::optional<std::filesystem::path> data_dir = find_data_directory();
    if (!data_dir) return fail(AppError::storage("Failed to determine data directory"));
    return load_from(*data_dir);
}

Result<AppState> AppState::load_exclusive() {
    std::optional<std::filesystem::path> data_dir = find_data_directory();
    if (!data_dir) return fail(AppError::storage("Failed to determine data directory"));
    if (Result<void> created = create_private_folder(*data_dir); !created)
        return fail(std::move(created.error()));
    Result<DataFolderLock> lock = DataFolderLock::acquire(*data_dir);
    if (!lock) return fail(std::move(lock.error()));
    Result<AppState> state = load_from(*data_dir);
    if (!state) return state;
    // Only the lock holder writes here, so what a crash left behind is nobody's.
    // After the load, so that a start the load refuses leaves the folder as it was.
    if (Result<void> removed = remove_stale_temporaries(*state); !removed)
        return fail(std::move(removed.error()));
    state->data_dir_lock = std::make_shared<const DataFolderLock>(std::move(*lock));
    return state;
}

Result<AppState> AppState::load_from(const std::filesystem::path& data_dir) {
    if (Result<void> created = create_private_folder(data_dir); !created)
        return fail(std::move(created.error()));

    AppState state;
    state.data_dir = data_dir;

    if (const auto file = data_dir / kProtectedPathsFile; metadata_readable(file)) {
        Result<std::string> text = read_text_file(file);
        if (!text) return fail(std::move(text.error()));
        Result<std::vector<ProtectedPath>> paths = ProtectedPath::list_from_json(*text);
        if (!paths) return fail(std::move(paths.error()));
        if (Result<void> safe = require_safe_ids(*paths); !safe) return fail(std::move(safe.error()));
        state.protected_paths = std::move(*paths);
        state.written_paths_ = state.protected_paths;
    }
    if (const auto file = data_dir / kSettingsFile; metadata_readable(file)) {
        Result<std::string> text = read_text_file(file);
        if (!text) return fail(std::move(text.error()));
        Result<Settings> settings = Settings::from_json(*text);
        if (!settings) return fail(std::move(settings.error()));
        state.settings = std::move(*settings);
    }
    if (const auto folder = data_dir / kManifestsFolder; metadata_readable(folder)) {
        std::vector<std::string> matching_files;
        if (Result<void> loaded = load_manifests(folder, state.manifests, matching_files); !loaded) {
            return fail(std::move(loaded.error()));
        }
        for (const std::string& id : matching_files) state.manifest_saved(id, state.manifests.at(id));
    }
    for (const ProtectedPath& path : state.protected_paths) {
        auto manifest = state.manifests.find(path.id);
        state.baseline_states.insert_or_assign(
            path.id, check_baseline(path, manifest == state.manifests.end() ? nullptr : &manifest->second));
    }
    const auto key_file = data_dir / kSigningKeyFile;
    Result<std::shared_ptr<const SigningKey>> key =
        metadata_readable(key_file) ? read_signing_key(key_file) : make_signing_key(key_file);
    if (!key) return fail(std::move(key.error()));
    state.signing_key = std::move(*key);
    return state;
}

void AppState::store_manifest(const std::string& id, std::vector<FileEntry> entries) {
    manifests.insert_or_assign(id, std::move(entries));
    manifest_changed(id);
}

bool AppState::written_accepts_manifest_of(const std::string& id) const {
    const ProtectedPath* written = path_with_id(written_paths_, id);
    const ProtectedPath* current = path_with_id(protected_paths, id);
    // A manifest no record on disk names, or that no record will name, can't
    // be taken for an altered baseline.
    if (written == nullptr || current == nullptr) return true;
    return accepts_manifest_described_by(*written, *current);
}

Result<void> AppState::save() {
    const auto folder = data_dir / kManifestsFolder;
    // An unsafe id is refused, but only after every other manifest is written,
    // so one bad id does not keep the others from being saved.
    const std::string* unsafe_id = nullptr;
    // Each changed manifest goes before or after the records, whichever keeps
    // its folder's pair acceptable when the save is cut between the two.
    std::vector<const std::string*> before_records;
    std::vector<const std::string*> after_records;
    for (const auto& [id, entries] : manifests) {
        if (!is_safe_manifest_id(id)) {
            if (unsafe_id == nullptr) unsafe_id = &id;
            continue;
        }
        if (auto saved = saved_manifests_.find(id);
            saved != saved_manifests_.end() && saved->second.matches(entries))
            continue;
        (written_accepts_manifest_of(id) ? before_records : after_records).push_back(&id);
    }
    const auto write_manifests = [&](const std::vector<const std::string*>& ids) -> Result<void> {
        if (ids.empty()) return {};
        if (Result<void> created = create_private_folder(folder); !created) return created;
        for (const std::string* id : ids) {
            const std::vector<FileEntry>& entries = manifests.at(*id);
            auto written = write_file_atomic_streamed(
                folder / manifest_file_name(*id),
                [&entries](const ContentSink& sink) { return FileEntry::write_list_pretty(entries, sink); });
            if (!written) return written;
            manifest_saved(*id, entries);
        }
        return {};
    };

    if (Result<void> written = write_manifests(before_records); !written) return written;
    if (auto written =
            store_file(data_dir / kProtectedPathsFile, ProtectedPath::list_to_json_pretty(protected_paths));
        !written) {
        return written;
    }
    written_paths_ = protected_paths;
    if (auto written = store_file(data_dir / kSettingsFile, settings.to_json_pretty()); !written) return written;
    if (Result<void> created = create_private_folder(folder); !created) return created;
    if (Result<void> written = write_manifests(after_records); !written) return written;
    if (unsafe_id != nullptr) {
        return fail(
            AppError::storage("Refusing to name a manifest file after the id " + debug_quoted(*unsafe_id)));
    }
    return {};
}

Result<ProtectedPath> AppState::add_protected_path(const std::string& path, Clock& clock) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0) {
        return fail(AppError::path_not_found(path));
    }
    const bool already = std::any_of(protected_paths.begin(), protected_paths.end(),
                                     [&](const ProtectedPath& p) { return p.path == path; });
    if (already) return fail(AppError::invalid_operation("Path already protected"));

    ProtectedPath entry;
    entry.id = uuid_v4();
    entry.path = path;
    entry.added_at = clock.now();
    entry.last_scan = std::nullopt;
    entry.file_count = 0;
    entry.status = IntegrityStatus::Unknown;
    entry.merkle_root = std::nullopt;
    protected_paths.push_back(entry);
    baseline_states.insert_or_assign(entry.id, BaselineState::Intact);

    if (Result<void> saved = save(); !saved) return fail(std::move(saved.error()));
    return entry;
}

Result<void> AppState::remove_protected_path(const std::string& id) {
    const auto removed = std::erase_if(protected_paths, [&](const ProtectedPath& p) { return p.id == id; });
    if (removed == 0) return fail(AppError::path_not_found(id));
    // The manifest file stays on disk; only the in-memory list goes.
    manifests.erase(id);
    manifest_changed(id);
    baseline_states.erase(id);
    return save();
}

Result<void> AppState::record_scan_result(const std::string& id, const RecordedScan& scan, Clock& clock) {
    ProtectedPath* found = path_with_id(protected_paths, id);
    if (found == nullptr) return {};
    const bool first = !found->last_scan.has_value();
    found->last_scan = clock.now();
    found->file_count = scan.file_count;
    found->merkle_root = scan.merkle_root;
    found->status = scan.status;
    found->entries_digest = scan.entries_digest;
    // A first scan replaces no baseline: whatever manifest lay beside a record
    // never scanned was never vouched for.
    found->previous_entries_digest = first ? std::nullopt : scan.previous_entries_digest;
    found->baseline_only = first;
    found->last_scan_error.reset();
    found->last_failed_scan.reset();
    return save();
}

Result<void> AppState::record_failed_scan(const std::string& id, std::string error, Clock& clock) {
    ProtectedPath* found = path_with_id(protected_paths, id);
    if (found == nullptr) return {};
    found->status = IntegrityStatus::Unknown;
    found->last_scan_error = std::move(error);
    found->last_failed_scan = clock.now();
    return save();
}

}  // namespace oh
