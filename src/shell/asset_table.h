// The table of embedded page assets: each file of the built page, keyed by its
// path ("/index.html", "/assets/..."), stored as one brotli stream, plus the CSP
// digest sources the serving layer adds to an HTML page's script-src.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oh::shell {

struct StoredAsset {
    std::string_view key;
    std::span<const unsigned char> stored;  // one brotli stream
};

class AssetTable {
public:
    AssetTable() = default;
    AssetTable(std::vector<StoredAsset> entries, std::vector<std::string> global_digests,
               std::map<std::string, std::vector<std::string>, std::less<>> page_digests);

    // The decompressed content of the entry with exactly this key; none when no
    // entry has it or its stream does not decode. Decoded afresh on every call.
    std::optional<std::string> get(std::string_view key) const;

    // The global digests followed by the page's own ones (if it has a list).
    std::vector<std::string> digests(std::string_view html_key) const;

    std::span<const StoredAsset> entries() const { return entries_; }

private:
    std::vector<StoredAsset> entries_;
    std::vector<std::string> global_digests_;
    std::map<std::string, std::vector<std::string>, std::less<>> page_digests_;
};

// One brotli stream decoded whole; none when it is not a valid, complete stream.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stored);

}  // namespace oh::shell
