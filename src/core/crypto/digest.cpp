#include "core/crypto/digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include "core/crypto/sha256.h"
#include "core/io/file_at.h"
#include "core/io/file_descriptor.h"
#include "core/io/os_path.h"
#include "core/io/regular_file.h"

namespace oh {
namespace {

constexpr size_t kReadSize = 65'536;

std::string digest_hex_or_throw(const void* data, size_t size) {
    Sha256 digest;
    digest.update(data, size);
    std::optional<Sha256::Digest> result = digest.finish();
    if (!result) throw DigestError();
    return to_hex(*result);
}

}  // namespace

std::string to_hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    return digest_hex_or_throw(bytes.data(), bytes.size());
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
    return digest_hex_or_throw(bytes.data(), bytes.size());
}

Result<std::string> hash_file(const std::filesystem::path& path) {
    auto name = os_path(path);
    if (!name) return fail(name.error());
    // Looked at before it is opened: opening a FIFO would release a writer
    // blocked on it, opening a device may act on the device.
    auto examined = examine_file_at(AT_FDCWD, *name, LinkRule::Follow);
    if (!examined) return fail(std::move(examined.error()));
    struct stat info {};
    Result<FileDescriptor> file = examined->open(info);
    if (!file) return fail(std::move(file.error()));
    return hash_open_file(file->get(), info);
}

Result<std::string> hash_file_below(const std::string& folder, std::string_view relative) {
    struct stat info {};
    Result<FileDescriptor> file = open_regular_file_below(folder, relative, info);
    if (!file) return fail(std::move(file.error()));
    return hash_open_file(file->get(), info);
}

Result<std::string> hash_open_file(int fd, const struct stat& info) {
    // A FIFO, socket or device may never end (/dev/zero) or never answer.
    if (auto regular = require_regular_file(info); !regular) return fail(std::move(regular.error()));

    // One buffer per thread: a scan hashes many files one after another, and
    // most of them are far smaller than a read.
    thread_local const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kReadSize);
    Sha256 digest;
    uint64_t total = 0;
    for (;;) {
        const ssize_t count = ::read(fd, buffer.get(), kReadSize);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        if (count == 0) break;
        if (!digest.update(buffer.get(), static_cast<size_t>(count))) break;
        total += static_cast<uint64_t>(count);
        // A short read that ends where the file's size says it ends is its end:
        // asking once more only to be told so would cost a call per file.
        if (static_cast<size_t>(count) < kReadSize && total == static_cast<uint64_t>(info.st_size)) break;
    }
    return digest_hex(digest);
}

Result<std::string> digest_hex(Sha256& digest) {
    std::optional<Sha256::Digest> result = digest.finish();
    if (!result) return fail(AppError::crypto(std::string(kDigestFailed)));
    return to_hex(*result);
}

}  // namespace oh
