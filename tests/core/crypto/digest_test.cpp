/*
 * Tests SHA-256 hashing: sha256_hex against known digests, and hash_file on files sized around its
 * read size and on paths that are not regular files. hash_open_file is tested on descriptors the
 * caller opened and examined itself. Refusals are checked as Io errors equal to
 * AppError::from_errno of the expected code. File tests run in a fresh temporary directory created
 * and removed by HashFileTest.
 */
#include "core/crypto/digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace oh {
namespace {

namespace fs = std::filesystem;

// Row: name, input and the expected digest in lower-case hex.
struct VectorCase {
    const char* name;
    std::string input;
    const char* digest;
};

void PrintTo(const VectorCase& c, std::ostream* os) {
    *os << c.name;
}

class Sha256Vectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Sha256Vectors, MatchesTheKnownDigest) {
    EXPECT_EQ(sha256_hex(GetParam().input), GetParam().digest);
}

// Known vectors: the empty input, abc, a two-block message and a million a's.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    ::testing::Values(
        VectorCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        VectorCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        VectorCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        VectorCase{"MillionA", std::string(1'000'000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The byte-span and text overloads must give the same digest for the same bytes.
TEST(Sha256, BytesAndTextGiveTheSameDigest) {
    const std::vector<uint8_t> bytes{'a', 'b', 'c'};
    EXPECT_EQ(sha256_hex(std::span<const uint8_t>(bytes)), sha256_hex("abc"));
}

class HashFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "oh-hash-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes in binary mode so NULs and every byte value land unchanged, and returns the path.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

// Combines the temporary-directory fixture with a size parameter.
class HashFileSizes : public HashFileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(HashFileSizes, EqualsTheDigestOfTheSameBytes) {
    std::string bytes(GetParam(), '\0');
    // The i/251 term shifts the i*31 pattern, which alone repeats every 256 bytes. Then no two 64
    // KiB blocks are equal, so a repeated or skipped read changes the digest.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 251);
    auto digest = hash_file(write("data.bin", bytes));
    ASSERT_TRUE(digest.has_value()) << digest.error().display();
    EXPECT_EQ(*digest, sha256_hex(bytes));
}

// Around the 64 KiB read size, where a short or repeated read would show.
INSTANTIATE_TEST_SUITE_P(Sizes, HashFileSizes,
                         ::testing::Values(0, 1, 65'535, 65'536, 65'537, 3 * 65'536 + 7));

// The link is followed and the target's bytes are hashed.
TEST_F(HashFileTest, FollowsALinkToARegularFile) {
    const fs::path target = write("target.txt", "abc");
    fs::create_symlink(target, dir_ / "link");
    EXPECT_EQ(hash_file(dir_ / "link").value(), sha256_hex("abc"));
}

// Directories and links to them give EISDIR, missing or dangling paths give ENOENT, and FIFOs,
// links to FIFOs and device files give EOPNOTSUPP.
TEST_F(HashFileTest, RefusesWhatIsNotARegularFile) {
    fs::create_directory(dir_ / "folder");
    fs::create_symlink(dir_ / "folder", dir_ / "folder_link");
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "fifo", dir_ / "fifo_link");

    struct Case {
        fs::path path;
        int error_number;
    };
    const Case cases[] = {
        {dir_ / "folder", EISDIR},   {dir_ / "folder_link", EISDIR}, {dir_ / "missing", ENOENT},
        {dir_ / "dangling", ENOENT}, {dir_ / "fifo", EOPNOTSUPP},    {dir_ / "fifo_link", EOPNOTSUPP},
        {"/dev/zero", EOPNOTSUPP},   {"/dev/null", EOPNOTSUPP},
    };
    for (const Case& c : cases) {
        // A FIFO with no writer must not block the caller: run it apart and give up after a while.
        auto pending = std::async(std::launch::async, [&] { return hash_file(c.path); });
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << c.path << " blocked";
        auto result = pending.get();
        ASSERT_FALSE(result.has_value()) << c.path;
        // The error must equal the one from_errno builds for the code, in both kind and text.
        EXPECT_EQ(result.error(), AppError::from_errno(c.error_number)) << c.path;
    }
}

// Binds a Unix socket at a path in the directory, so a socket file exists to hash.
TEST_F(HashFileTest, RefusesASocket) {
    const fs::path path = dir_ / "sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its ending NUL; address starts zeroed, so the copy leaves
    // that NUL in place.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto result = hash_file(path);
    // The socket is closed only after hashing, so it exists during the call.
    close(fd);
    ASSERT_FALSE(result.has_value());
    // Opening a socket fails on its own (ENXIO); either way it is an Io error, never a digest.
    EXPECT_EQ(result.error().kind(), AppError::Kind::Io);
    EXPECT_NE(result.error().message().find("(os error "), std::string::npos);
}

TEST_F(HashFileTest, RefusesAPathWithNul) {
    write("a", "abc");
    // The string is built with an explicit length so the NUL stays in the name; hashing must
    // refuse it, not cut the name at the NUL and hash the file a.
    auto result = hash_file(dir_ / std::string("a\0b", 3));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "IO error: file name contained an unexpected NUL byte");
}

// A descriptor the caller opened and examined itself: hashed from where it
// stands, refused by what its fstat says, and left open either way.
TEST_F(HashFileTest, OpenDescriptorIsHashedFromItsOffsetAndStaysOpen) {
    // Spans more than two 64 KiB reads and sits after a four-byte head.
    const std::string bytes(2 * 65'536 + 3, 'x');
    const int fd = ::open(write("data.bin", "head" + bytes).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // With the offset past the head, the digest must cover only bytes, read from where the
    // descriptor stands.
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(hash_open_file(fd, info).value(), sha256_hex(bytes));
    // fcntl returns FD_CLOEXEC only while the descriptor is still open with its flags untouched.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
    ::close(fd);
}

// The same refusals as hash_file, judged from the fstat result the caller passes in.
TEST_F(HashFileTest, OpenDescriptorThatIsNotARegularFileIsRefused) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        int error_number;
    };
    const Case cases[] = {{dir_ / "folder", EISDIR}, {dir_ / "fifo", EOPNOTSUPP}, {"/dev/zero", EOPNOTSUPP}};
    for (const Case& c : cases) {
        // O_NONBLOCK lets a FIFO with no writer open at once instead of waiting.
        const int fd = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.path;
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0) << c.path;
        auto result = hash_open_file(fd, info);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error(), AppError::from_errno(c.error_number)) << c.path;
        // The descriptor must stay open after a refusal too.
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << c.path;
        ::close(fd);
    }
}

}  // namespace
}  // namespace oh
