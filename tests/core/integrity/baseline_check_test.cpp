#include "core/integrity/baseline_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/crypto/digest.h"
#include "core/integrity/merkle.h"

namespace oh {
namespace {

std::vector<FileEntry> manifest_of(std::vector<std::string> contents) {
    std::vector<FileEntry> entries;
    for (size_t i = 0; i < contents.size(); ++i) {
        FileEntry entry;
        entry.relative_path = "f" + std::to_string(i);
        entry.path = "/docs/" + entry.relative_path;
        entry.hash = sha256_hex(contents[i]);
        entry.size = contents[i].size();
        entries.push_back(entry);
    }
    return entries;
}

// The record as a scan leaves it beside the manifest it stored.
ProtectedPath scanned_record(const std::vector<FileEntry>& manifest) {
    ProtectedPath record;
    record.id = "id";
    record.path = "/docs";
    record.last_scan = DateTime::from_civil(2026, 1, 14, 10, 0, 0, 0);
    record.file_count = manifest.size();
    record.merkle_root = merkle_root_of_entries(manifest);
    record.status = IntegrityStatus::Verified;
    return record;
}

TEST(BaselineCheck, AScannedFolderNeedsTheManifestItsRecordDescribes) {
    const std::vector<FileEntry> stored = manifest_of({"alpha", "beta", "gamma"});
    using Manifest = std::optional<std::vector<FileEntry>>;
    struct Case {
        std::string name;
        std::function<void(ProtectedPath&)> record_change;
        std::function<Manifest()> manifest;
        BaselineState expected;
    };
    const std::vector<Case> cases = {
        {"as stored", [](ProtectedPath&) {}, [&] { return Manifest(stored); }, BaselineState::Intact},
        {"never scanned, no manifest", [](ProtectedPath& r) { r.last_scan.reset(); },
         [] { return Manifest(); }, BaselineState::Intact},
        {"never scanned, any manifest", [](ProtectedPath& r) { r.last_scan.reset(); },
         [] { return Manifest(manifest_of({"x"})); }, BaselineState::Intact},
        {"scanned, manifest gone", [](ProtectedPath&) {}, [] { return Manifest(); }, BaselineState::Missing},
        {"scanned empty folder", [](ProtectedPath& r) { r.file_count = 0, r.merkle_root.reset(); },
         [] { return Manifest(std::vector<FileEntry>{}); }, BaselineState::Intact},
        {"a changed file's hash written in", [](ProtectedPath&) {},
         [&] {
             std::vector<FileEntry> edited = stored;
             edited[1].hash = sha256_hex("BETA");
             edited[1].size = 4;
             return Manifest(edited);
         },
         BaselineState::Altered},
        {"an entry taken out", [](ProtectedPath&) {},
         [&] { return Manifest(std::vector<FileEntry>(stored.begin(), stored.end() - 1)); },
         BaselineState::Altered},
        // Same root: an odd last digest is paired with itself.
        {"the last entry doubled", [](ProtectedPath&) {},
         [&] {
             std::vector<FileEntry> doubled = stored;
             doubled.push_back(stored.back());
             doubled.back().relative_path = "copy";
             return Manifest(doubled);
         },
         BaselineState::Altered},
        {"emptied", [](ProtectedPath&) {}, [] { return Manifest(std::vector<FileEntry>{}); },
         BaselineState::Altered},
        {"record without a root", [](ProtectedPath& r) { r.merkle_root.reset(); },
         [&] { return Manifest(stored); }, BaselineState::Altered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtectedPath record = scanned_record(stored);
        c.record_change(record);
        const Manifest manifest = c.manifest();
        EXPECT_EQ(check_baseline(record, manifest ? &*manifest : nullptr), c.expected);
    }
    EXPECT_EQ(json_name(BaselineState::Missing), "missing");
    EXPECT_EQ(json_name(BaselineState::Altered), "altered");
}

}  // namespace
}  // namespace oh
