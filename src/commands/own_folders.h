// The program's own folders and files: the data folder (state files, manifests,
// the event chain and its kept view, the signing key) and the folder of the
// data-protection key with its key file. Their files change with every scan,
// and writing over them would destroy the audit trail, so a report is never
// written into them, a scan never walks them and neither they nor anything in
// them can be protected.
//
// Each of them is known by its identity (core/io/file_identity.h): a second mount
// of one (a bind mount, of a folder or of a single file), a hard link to one or
// a link on the way is the same folder or file. Identities are taken at each
// check, never kept: every data file is replaced by a rename when it is
// written, and the file a name held a moment ago is another file.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/events/chain_view.h"
#include "core/events/event_chain.h"
#include "core/io/file_identity.h"
#include "core/storage/app_state.h"

namespace oh {

struct OwnFolder {
    enum class Kind { Data, ProtectionKey };
    std::filesystem::path path;
    std::string_view description;  // how a refusal names it, e.g. "data folder"
    Kind kind = Kind::Data;        // which files it holds
};

// What the program writes in the data folder besides the manifests. Only these
// and the manifests are its own files: anything else someone puts there is not,
// so a file linked into the data folder can't be hidden from a scan that way.
inline constexpr std::array<std::string_view, 5> kOwnDataFileNames = {
    "protected_paths.json", "settings.json", EventChain::file_name, ChainView::file_name, "signing_key.bin",
};
// The folder of the manifests in the data folder, one file per protected folder.
inline constexpr std::string_view kOwnManifestsFolderName = "manifests";

// The data folder of `state` and the current user's key folder, when known.
std::vector<OwnFolder> own_folders(const AppState& state);

// One of the program's own folders or files, as the file system knows it now.
struct OwnIdentity {
    FileIdentity identity;
    const OwnFolder* folder;  // the own folder it is or lies in
};

// Every own folder and file that is there now: each folder of `folders`, the
// data files named above, manifests/ and each manifest file in it (a name the
// start loads as a manifest), the key file. A folder that is not there holds
// nothing; a link in a file's place is not the file.
std::vector<OwnIdentity> own_identities(std::span<const OwnFolder> folders);

// The own folder that holds `place`, a path whose links are all resolved:
// `place` or a folder above it is one of the own folders or files (under
// another name: a hard link to one, a second mount of one). None when no
// folder does.
const OwnFolder* own_folder_holding(const std::filesystem::path& place, std::span<const OwnFolder> folders);

// The identities a walk leaves out (ScanConfig::left_out): those of
// own_identities(folders) at each call.
std::vector<FileIdentity> own_identities_now(std::span<const OwnFolder> folders);

}  // namespace oh
