/*
 * Tests check_baseline, which compares a folder's stored record with the manifest saved beside it
 * and answers Intact, Missing or Altered. It also tests accepts_manifest_described_by, which says
 * whether one record accepts the manifest saved with another. Each case builds a three-file
 * manifest and the record a scan would leave from it, then changes the record or hands in another
 * manifest and expects a state. A record without an entries digest is judged by its file count and
 * Merkle root. Once it has one, only the digest, or the previous scan's digest, decides.
 */
#include "core/integrity/baseline_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/crypto/digest.h"
#include "core/integrity/entries_digest.h"
#include "core/integrity/merkle.h"

namespace oh {
namespace {

// Files are named f0, f1 and so on under /docs, with the SHA-256 hex of their content as hash, so
// equal contents give equal hashes.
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
    // The root is taken from the same manifest, so the unchanged record and manifest agree by
    // construction.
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
    // A record whose last_scan is reset is Intact whatever manifest comes, even none. A scanned
    // record with no manifest is Missing, and any mismatch is Altered.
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
             // The count stays three, but the second hash, and with it the root, no longer fits
             // the record.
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
             // With the root unchanged, only four entries against the record's file_count of three
             // can mark this one Altered.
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
        // A missing manifest is passed as nullptr, which the scanned cases expect as Missing.
        EXPECT_EQ(check_baseline(record, manifest ? &*manifest : nullptr), c.expected);
    }
    EXPECT_EQ(json_name(BaselineState::Missing), "missing");
    EXPECT_EQ(json_name(BaselineState::Altered), "altered");
}

// A record with the digest of its manifest's names and hashes: an exchange of
// two entries' names keeps the count and the root but not the digest, and the
// manifest of the scan before the last is accepted too (a save cut between
// the record and the manifest leaves it).
TEST(BaselineCheck, ARecordWithADigestCoversNamesAndAcceptsThePreviousManifest) {
    const std::vector<FileEntry> stored = manifest_of({"alpha", "beta", "gamma"});
    const std::vector<FileEntry> before = manifest_of({"alpha", "beta"});
    std::vector<FileEntry> exchanged = stored;
    // Swapping both paths between the first and third entries moves names but leaves each hash in
    // its position.
    std::swap(exchanged[0].path, exchanged[2].path);
    std::swap(exchanged[0].relative_path, exchanged[2].relative_path);
    // This guards the premise: the root is blind to the swap, so a record without a digest cannot
    // see it.
    ASSERT_EQ(merkle_root_of_entries(exchanged), merkle_root_of_entries(stored));

    ProtectedPath record = scanned_record(stored);
    EXPECT_EQ(check_baseline(record, &exchanged), BaselineState::Intact) << "a record from before the digest";

    // From here the record also carries the digest of the current and the previous manifest.
    record.entries_digest = entries_digest(stored);
    record.previous_entries_digest = entries_digest(before);
    struct Case {
        std::string name;
        const std::vector<FileEntry>* manifest;
        BaselineState expected;
    };
    const std::vector<FileEntry> emptied;
    const Case cases[] = {
        {"as stored", &stored, BaselineState::Intact},
        {"the previous scan's", &before, BaselineState::Intact},
        {"names exchanged", &exchanged, BaselineState::Altered},
        {"emptied", &emptied, BaselineState::Altered},
        {"gone", nullptr, BaselineState::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> digest;
        EXPECT_EQ(check_baseline(record, c.manifest, &digest), c.expected);
        // The third argument receives the digest of the manifest checked, and stays empty when
        // there is none.
        EXPECT_EQ(digest, c.manifest ? std::optional(entries_digest(*c.manifest)) : std::nullopt);
    }
    // Only the digest decides: a count or root that no longer fits does not.
    ProtectedPath after_cut = record;
    // Ninety-nine files against the two in `before` would fail a count check, yet the matching
    // previous digest keeps it Intact.
    after_cut.file_count = 99;
    EXPECT_EQ(check_baseline(after_cut, &before), BaselineState::Intact);
}

// The first argument is the record on hand, the second the record saved with the manifest. A
// never-scanned record accepts any, and a record accepts its own scan's manifest and the one it
// replaced, but not a later one. A record from before digests accepts a manifest whose record
// matches it (old_record).
TEST(BaselineCheck, AcceptingAManifestByTheRecordSavedWithIt) {
    const std::vector<FileEntry> old_list = manifest_of({"alpha"});
    const std::vector<FileEntry> new_list = manifest_of({"alpha", "beta"});
    ProtectedPath never = scanned_record(old_list);
    never.last_scan.reset();
    ProtectedPath old_record = scanned_record(old_list);
    old_record.entries_digest = entries_digest(old_list);
    ProtectedPath new_record = scanned_record(new_list);
    new_record.entries_digest = entries_digest(new_list);
    new_record.previous_entries_digest = old_record.entries_digest;
    const ProtectedPath before_digests = scanned_record(old_list);

    EXPECT_TRUE(accepts_manifest_described_by(never, new_record));
    EXPECT_TRUE(accepts_manifest_described_by(old_record, old_record));
    EXPECT_FALSE(accepts_manifest_described_by(old_record, new_record)) << "a later scan's record goes first";
    EXPECT_TRUE(accepts_manifest_described_by(new_record, old_record)) << "and accepts the manifest it replaces";
    EXPECT_TRUE(accepts_manifest_described_by(before_digests, old_record));
    EXPECT_FALSE(accepts_manifest_described_by(before_digests, new_record));
}

}  // namespace
}  // namespace oh
