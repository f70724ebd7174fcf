#include "core/integrity/entries_digest.h"

#include <cstdint>
#include <string_view>

#include "core/crypto/digest.h"
#include "core/crypto/sha256.h"

namespace oh {
namespace {

// The framed bytes go to the digest in large pieces: one update per text
// would cost more than the hashing itself on a manifest of small names.
class FramedDigest {
public:
    FramedDigest() { buffer_.reserve(kPiece + 4096); }

    void number(uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) buffer_.push_back(static_cast<char>((value >> shift) & 0xff));
        flush_when_full();
    }
    void text(std::string_view value) {
        number(value.size());
        buffer_.append(value);
        flush_when_full();
    }
    std::string finish() {
        flush();
        Result<std::string> hex = digest_hex(sha_);
        if (!hex) throw DigestError();
        return std::move(*hex);
    }

private:
    static constexpr size_t kPiece = 64 * 1024;
    void flush_when_full() {
        if (buffer_.size() >= kPiece) flush();
    }
    void flush() {
        if (!sha_.update(buffer_.data(), buffer_.size())) throw DigestError();
        buffer_.clear();
    }
    Sha256 sha_;
    std::string buffer_;
};

}  // namespace

std::string entries_digest(const std::vector<FileEntry>& entries) {
    FramedDigest digest;
    digest.number(entries.size());
    for (const FileEntry& entry : entries) {
        digest.text(entry.path);
        digest.text(entry.relative_path);
        // A present raw path is marked apart from an absent one, even an empty one.
        digest.number(entry.raw_path ? 1 : 0);
        if (entry.raw_path) digest.text(*entry.raw_path);
        digest.text(entry.hash);
    }
    return digest.finish();
}

}  // namespace oh
