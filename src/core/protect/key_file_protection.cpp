/*
 * Encrypts small byte strings with AES-256-GCM under a 32-byte key kept in a file in the given
 * folder. protect loads the key, creating it on first use through load_or_create_key, and lays out
 * header, random nonce, ciphertext and tag in one blob. unprotect checks the header, only reads
 * the key, and decrypts with the tag checked. Both bind magic, version and user id in as
 * associated data, and the key sits in a MasterKey that is wiped when it goes out of scope.
 */
#include "core/protect/key_file_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

#include "core/crypto/random.h"
#include "core/io/atomic_file.h"
#include "core/io/file_descriptor.h"

namespace oh {
namespace {

constexpr std::array<uint8_t, 4> kMagic{'O', 'H', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// The header is 4 + 1 + 12 = 17 bytes and the overhead is 17 + 16 = 33, so a 10-byte secret gives
// a 43-byte blob.
constexpr size_t kHeaderSize = kMagic.size() + 1 + kNonceSize;
constexpr size_t kOverhead = kHeaderSize + kTagSize;

// The master key in memory, wiped on every way out.
struct MasterKey {
    std::array<uint8_t, kKeySize> bytes{};
    MasterKey() = default;
    MasterKey(const MasterKey&) = delete;
    MasterKey& operator=(const MasterKey&) = delete;
    ~MasterKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Nine bytes: the magic, the version, then the user id in big-endian order, so uid 1000 adds 00 00
// 03 E8.
std::array<uint8_t, kMagic.size() + 1 + 4> associated_data(uid_t user_id) {
    const uint32_t id = static_cast<uint32_t>(user_id);
    return {kMagic[0],
            kMagic[1],
            kMagic[2],
            kMagic[3],
            kVersion,
            static_cast<uint8_t>(id >> 24),
            static_cast<uint8_t>(id >> 16),
            static_cast<uint8_t>(id >> 8),
            static_cast<uint8_t>(id)};
}

// Reads the key file: a regular file of exactly 32 bytes.
bool read_key(const std::filesystem::path& file, MasterKey& key) {
    // Non-blocking, so that a FIFO in the key's place is refused rather than waited on.
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.is_open()) return false;
    // A file of any other length, or one that is not a regular file, is refused before anything is
    // read.
    struct stat info {};
    bool ok = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
              info.st_size == static_cast<off_t>(kKeySize);
    size_t filled = 0;
    while (ok && filled < kKeySize) {
        const ssize_t count = ::read(fd.get(), key.bytes.data() + filled, kKeySize - filled);
        // An interrupted read is retried. End of file before 32 bytes, for example a file cut
        // short after fstat, fails.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0)
            ok = false;
        else
            filled += static_cast<size_t>(count);
    }
    return ok;
}

bool make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Serialises key creation inside this process; link() settles it between processes.
std::mutex& key_creation_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The existing key, or a new one written so that two first users can never end
// up with different keys: the new key is written whole under a private name and
// then linked to the key file's name, which fails if another writer got there first.
bool load_or_create_key(const std::filesystem::path& folder, const std::filesystem::path& file,
                        MasterKey& key) {
    // The first read runs without the lock. The second read, under it, catches a key made by
    // another thread while this one waited.
    if (read_key(file, key)) return true;
    std::lock_guard lock(key_creation_mutex());
    if (read_key(file, key)) return true;
    if (!make_private_folder(folder)) return false;

    MasterKey fresh;
    try {
        fill_random(fresh.bytes);
    } catch (const RandomSourceError&) {
        return false;
    }
    const std::filesystem::path staged =
        folder / (std::string(KeyFileDataProtection::kKeyFileName) + ".new-" + std::to_string(::getpid()));
    const std::string_view content(reinterpret_cast<const char*>(fresh.bytes.data()), fresh.bytes.size());
    if (!write_file_atomic(staged, content, 0600, ExistingMode::Replace)) return false;
    // link() never replaces an existing name, so of two racing creators one wins and the other
    // gets EEXIST. errno is saved before unlink can change it, and the staged name is removed
    // either way.
    const bool linked = ::link(staged.c_str(), file.c_str()) == 0;
    const int link_error = errno;
    ::unlink(staged.c_str());
    if (!linked && link_error != EEXIST) return false;
    // Reading the key back, rather than using fresh, makes the winner and the loser both return
    // the key now on disk.
    return read_key(file, key);
}

}  // namespace

KeyFileDataProtection::KeyFileDataProtection(std::filesystem::path key_folder, uid_t user_id)
    : key_folder_(std::move(key_folder)), user_id_(user_id) {}

Result<std::vector<uint8_t>> KeyFileDataProtection::protect(std::span<const uint8_t> bytes) const {
    const auto failed = [] { return fail(AppError::crypto(std::string(kProtectFailed))); };
    // OpenSSL takes int lengths, so the input is capped to keep the whole blob within INT_MAX.
    if (bytes.size() > static_cast<size_t>(INT_MAX) - kOverhead) return failed();
    MasterKey key;
    if (!load_or_create_key(key_folder_, key_file(), key)) return failed();

    std::vector<uint8_t> blob(kOverhead + bytes.size());
    std::copy(kMagic.begin(), kMagic.end(), blob.begin());
    blob[kMagic.size()] = kVersion;
    uint8_t* const nonce = blob.data() + kMagic.size() + 1;
    uint8_t* const ciphertext = blob.data() + kHeaderSize;
    uint8_t* const tag = ciphertext + bytes.size();
    try {
        fill_random(std::span(nonce, kNonceSize));
    } catch (const RandomSourceError&) {
        return failed();
    }
    const auto aad = associated_data(user_id_);

    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The first update, with no output buffer, feeds in the associated data. Final must run before
    // the tag can be fetched, and for GCM it adds no bytes.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), ciphertext, &length, bytes.data(), static_cast<int>(bytes.size())) !=
            1 ||
        EVP_EncryptFinal_ex(context.get(), ciphertext + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        return failed();
    }
    return blob;
}

Result<std::vector<uint8_t>> KeyFileDataProtection::unprotect(std::span<const uint8_t> blob) const {
    const auto failed = [] { return fail(AppError::crypto(std::string(kUnprotectFailed))); };
    // Anything shorter than 33 bytes cannot hold a header and a tag; exactly 33 bytes is an empty
    // secret. The INT_MAX bound matches the one in protect.
    if (blob.size() < kOverhead || blob.size() > static_cast<size_t>(INT_MAX) ||
        !std::equal(kMagic.begin(), kMagic.end(), blob.begin()) || blob[kMagic.size()] != kVersion) {
        return failed();
    }
    MasterKey key;
    // Without a key file no blob can be opened, so no key is created here.
    if (!read_key(key_file(), key)) return failed();

    const uint8_t* const nonce = blob.data() + kMagic.size() + 1;
    const uint8_t* const ciphertext = blob.data() + kHeaderSize;
    const size_t plain_size = blob.size() - kOverhead;
    std::array<uint8_t, kTagSize> tag{};
    std::copy_n(ciphertext + plain_size, kTagSize, tag.begin());
    const auto aad = associated_data(user_id_);

    std::vector<uint8_t> plain(plain_size);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, ciphertext, static_cast<int>(plain_size)) ==
            1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) ==
            1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return failed();
    }
    return plain;
}

}  // namespace oh
