/*
 * Tests KeyFileDataProtection, which encrypts bytes for one user id with a key kept in a file
 * inside a given folder. It also tests dpapi_protect and dpapi_unprotect, which pick that folder
 * from the environment. Each test works in a fresh temporary directory made in SetUp and removed
 * in TearDown. The cases cover round trips and blob size, creating the key file once with private
 * permissions and reusing it, concurrent first use, and failures. Altered blobs, another key,
 * another user and no folder all fail with one fixed Crypto error.
 */
#include "core/protect/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/crypto/random.h"
#include "core/io/atomic_file.h"
#include "core/protect/key_file_protection.h"

namespace oh {
namespace {

namespace fs = std::filesystem;

// Copies the characters of text into a byte vector.
std::vector<uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "oh-protect-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern holds the created directory's real name
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Each instance works on a folder under the temporary directory, for the given user id or the
    // current one by default.
    KeyFileDataProtection protection(const std::string& folder = "keys", uid_t user = ::getuid()) const {
        return KeyFileDataProtection(dir_ / folder, user);
    }

    static mode_t mode_of(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Keeps the permission bits, including setuid, setgid and sticky, and drops the file type.
        return info.st_mode & 07777;
    }

    fs::path dir_;
};

// Payloads run from empty to one mebibyte.
TEST_F(DataProtectionTest, RoundTripsAnyBytes) {
    const auto p = protection();
    std::vector<std::vector<uint8_t>> payloads = {
        {}, bytes_of("token"), random_bytes(32), random_bytes(1 << 20)};
    for (const auto& payload : payloads) {
        auto blob = p.protect(payload);
        ASSERT_TRUE(blob.has_value());
        // The 33 bytes split as 4 of magic, 1 of version and 12 of nonce in front (17 in all) plus
        // a 16-byte tag at the end, matching the offsets flipped in the tampering test.
        EXPECT_EQ(blob->size(), payload.size() + 33);  // magic, version, nonce, tag
        EXPECT_EQ(p.unprotect(*blob).value(), payload);
    }
}

// The first protect creates the missing parent folders, leaving the innermost at 0700. It writes
// one 32-byte key readable only by its owner, and nothing else may remain in that folder.
TEST_F(DataProtectionTest, MakesOnePrivateKeyAndKeepsUsingIt) {
    const auto p = protection("config/net.ostrivan.halvek");
    const auto first = p.protect(bytes_of("secret")).value();
    const std::string key = read_file(p.key_file()).value();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(mode_of(p.key_file()), 0600u);
    EXPECT_EQ(mode_of(dir_ / "config/net.ostrivan.halvek"), 0700u);
    EXPECT_EQ(std::vector<std::string>{KeyFileDataProtection::kKeyFileName}, [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ / "config/net.ostrivan.halvek"))
            names.push_back(e.path().filename().string());
        return names;
    }());

    // A second protect must reuse the key file rather than replace it, or the first blob would
    // stop decrypting.
    const auto second = p.protect(bytes_of("secret")).value();
    EXPECT_EQ(read_file(p.key_file()).value(), key);
    EXPECT_NE(first, second);  // a fresh nonce every time
    EXPECT_EQ(p.unprotect(first).value(), bytes_of("secret"));
}

// Unprotecting with no key file fails instead of creating a key, which could not have made any
// existing blob.
TEST_F(DataProtectionTest, UnprotectNeverMakesAKey) {
    const auto p = protection();
    EXPECT_EQ(p.unprotect(random_bytes(64)).error().display(), "Crypto error: DPAPI decryption failed");
    EXPECT_FALSE(fs::exists(p.key_file()));
}

// Eight threads race to create the key. Every blob must decrypt with the key that finally stays on
// disk, so no thread may have used a key another thread overwrote.
TEST_F(DataProtectionTest, ThreadsThatMakeTheKeyAtOnceShareIt) {
    const auto p = protection();
    std::vector<std::optional<std::vector<uint8_t>>> blobs(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < blobs.size(); ++i) {
        threads.emplace_back([&, i] {
            // A failed protect leaves the slot empty, which the check below reports.
            if (auto blob = p.protect(bytes_of("x"))) blobs[i] = *blob;
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& blob : blobs) {
        ASSERT_TRUE(blob.has_value());
        EXPECT_EQ(p.unprotect(*blob).value(), bytes_of("x"));
    }
}

// Any single flipped bit, any change of length, random input, another key file or another user id
// must fail with the same message.
TEST_F(DataProtectionTest, AnythingButAnIntactBlobOfThisUserAndKeyFails) {
    const auto p = protection();
    const std::vector<uint8_t> blob = p.protect(bytes_of("the signing seed")).value();
    // Copies the blob with the lowest bit of one byte inverted.
    const auto flipped = [&](size_t at) {
        auto changed = blob;
        changed[at] ^= 0x01;
        return changed;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        KeyFileDataProtection reader;
    };
    const Case cases[] = {
        {"flipped magic", flipped(0), p},
        {"flipped version", flipped(4), p},
        {"flipped nonce", flipped(5), p},
        {"flipped ciphertext", flipped(17), p},
        {"flipped tag", flipped(blob.size() - 1), p},
        {"last byte cut", std::vector<uint8_t>(blob.begin(), blob.end() - 1), p},
        {"header only", std::vector<uint8_t>(blob.begin(), blob.begin() + 17), p},
        {"a byte added",
         [&] {
             auto longer = blob;
             longer.push_back(0);
             return longer;
         }(),
         p},
        {"empty", {}, p},
        {"three random bytes", random_bytes(3), p},
        {"random bytes", random_bytes(blob.size()), p},
        {"another master key", blob,
         [&] {
             // The other folder gets its own key by protecting something first, so the failure
             // comes from a wrong key, not a missing one.
             auto other = protection("other");
             EXPECT_TRUE(other.protect(bytes_of("y")).has_value());
             return other;
         }()},
        {"another user", blob, protection("keys", ::getuid() + 1)},
    };
    // Every case must fail, and with the same text, so the error never tells which part was wrong.
    for (const Case& c : cases) {
        auto result = c.reader.unprotect(c.input);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().display(), "Crypto error: DPAPI decryption failed") << c.name;
    }
}

// A key file that is not 32 bytes makes protect fail; it is neither used nor overwritten.
TEST_F(DataProtectionTest, AKeyFileOfTheWrongSizeIsNotUsed) {
    const auto p = protection();
    fs::create_directories(dir_ / "keys");
    // Plants a five-byte key file with the same permissions a real key has.
    ASSERT_TRUE(write_file_atomic(p.key_file(), "short", 0600).has_value());
    EXPECT_EQ(p.protect(bytes_of("x")).error().display(), "Crypto error: DPAPI encryption failed");
    EXPECT_EQ(read_file(p.key_file()).value(), "short");  // never replaced: blobs made with it would be lost
}

// The environment decides where dpapi_protect keeps its key.
class DpapiEnvironmentTest : public DataProtectionTest {
protected:
    // Saves both variables before the tests change them; TearDown restores or unsets each, so
    // later tests see the original environment.
    void SetUp() override {
        DataProtectionTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        DataProtectionTest::TearDown();
    }
    // Sets the variable, or removes it when value is nullopt.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// An absolute XDG_CONFIG_HOME wins. If it is unset, empty or relative, the folder goes under
// .config in an absolute HOME, and otherwise there is no folder.
TEST_F(DpapiEnvironmentTest, KeyFolderFollowsXdgConfigHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg_config_home;
        std::optional<std::string> home;
        std::optional<fs::path> folder;
    };
    const std::string config = (dir_ / "xdg").string();
    const std::string home = (dir_ / "home").string();
    const Case cases[] = {
        {config, home, dir_ / "xdg/net.ostrivan.halvek"},
        {std::nullopt, home, dir_ / "home/.config/net.ostrivan.halvek"},
        {"", home, dir_ / "home/.config/net.ostrivan.halvek"},
        {"relative/config", home, dir_ / "home/.config/net.ostrivan.halvek"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative", "also/relative", std::nullopt},
    };
    for (const Case& c : cases) {
        set("XDG_CONFIG_HOME", c.xdg_config_home);
        set("HOME", c.home);
        // The message names the XDG_CONFIG_HOME value of the failing case.
        EXPECT_EQ(protection_key_folder(), c.folder) << c.xdg_config_home.value_or("(unset)");
    }
}

// dpapi_protect keeps its key under the folder chosen from the environment. Pointing
// XDG_CONFIG_HOME elsewhere means another key file, so the same blob no longer decrypts.
TEST_F(DpapiEnvironmentTest, ProtectsForTheCurrentUser) {
    set("XDG_CONFIG_HOME", (dir_ / "xdg").string());
    const auto blob = dpapi_protect(bytes_of("seed")).value();
    EXPECT_TRUE(fs::exists(dir_ / "xdg/net.ostrivan.halvek" / KeyFileDataProtection::kKeyFileName));
    EXPECT_EQ(dpapi_unprotect(blob).value(), bytes_of("seed"));

    // The same blob under another user's configuration folder (another key) fails.
    set("XDG_CONFIG_HOME", (dir_ / "other").string());
    EXPECT_EQ(dpapi_unprotect(blob).error(), AppError::crypto("DPAPI decryption failed"));
}

// With neither variable set there is no key folder, so protecting and unprotecting each fail with
// their fixed messages.
TEST_F(DpapiEnvironmentTest, NoKeyFolderFailsBothWays) {
    set("XDG_CONFIG_HOME", std::nullopt);
    set("HOME", std::nullopt);
    EXPECT_EQ(dpapi_protect(bytes_of("seed")).error().display(), "Crypto error: DPAPI encryption failed");
    EXPECT_EQ(dpapi_unprotect(bytes_of("blob")).error().display(), "Crypto error: DPAPI decryption failed");
}

}  // namespace
}  // namespace oh
