#include "core/crypto/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <new>

#include "core/io/os_path.h"

namespace oh {
namespace {

constexpr size_t kReadSize = 65'536;

// Fetched once: looking the algorithm up on every digest costs more than
// hashing a short text.
const EVP_MD* sha256_algorithm() {
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex2(context_.get(), sha256_algorithm(), nullptr) != 1)
            throw std::bad_alloc();
    }
    void update(const void* data, size_t size) { EVP_DigestUpdate(context_.get(), data, size); }
    std::string finish_hex() {
        std::array<uint8_t, 32> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
        return to_hex(digest);
    }

private:
    DigestContext context_;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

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
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish_hex();
}

std::string sha256_hex(std::span<const uint8_t> bytes) {
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish_hex();
}

Result<std::string> hash_file(const std::filesystem::path& path) {
    auto name = os_path(path);
    if (!name) return fail(name.error());
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
    // while the caller holds the state lock. It changes nothing for regular files.
    const int fd = ::open(*name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(AppError::from_errno(errno));
    FileDescriptor file(fd);

    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(AppError::from_errno(errno));
    return hash_open_file(file.get(), info);
}

Result<std::string> hash_open_file(int fd, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return fail(AppError::from_errno(EISDIR));
    // A FIFO, socket or device may never end (/dev/zero) or never answer.
    if (!S_ISREG(info.st_mode)) return fail(AppError::from_errno(EOPNOTSUPP));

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
        digest.update(buffer.get(), static_cast<size_t>(count));
        total += static_cast<uint64_t>(count);
        // A short read that ends where the file's size says it ends is its end:
        // asking once more only to be told so would cost a call per file.
        if (static_cast<size_t>(count) < kReadSize && total == static_cast<uint64_t>(info.st_size)) break;
    }
    return digest.finish_hex();
}

}  // namespace oh
