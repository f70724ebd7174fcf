/*
 * Tests the writer that puts content in a temporary file and renames it over the target, the
 * regular-file readers and writers, and how the writer's temporary names are recognised and
 * cleaned up. Each test gets a fresh folder, and most end by listing it to show that no temporary
 * outlived a finished or failed write. Parameterised suites reuse the fixture to check error texts
 * and special files, with an alarm that limits any open that would block. Some tests change
 * process-wide state (umask, file-size limit, signal handler) and put it back before asserting.
 */
#include "core/io/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/io/regular_file.h"

namespace oh {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder, so names() sees only what that test made.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string
        // ending in exactly those six characters.
        std::string pattern = (fs::temp_directory_path() / "oh-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // remove_all also deletes subfolders, FIFOs and symlinks that a test left behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Every name in the folder: a failed or finished write must leave no temporary behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        // Sorting makes the comparison with literal vectors independent of the order in which the
        // directory is iterated.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, WritesANewFileAndReadsItBack) {
    // The explicit length of 24 (9 + 8 + 1 NUL + 6) keeps the embedded NUL and the bytes after it,
    // so the round trip covers binary content.
    const std::string bytes("line one\nline two\0binary", 24);
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", bytes).has_value());
    auto read = read_file(dir_ / "a.json");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, ReplacesTheWholeOldContent) {
    // A 100000-byte file replaced by "short" must not keep a tail of the old bytes, and an empty
    // write must succeed and leave a zero-length file.
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", std::string(100'000, 'x')).has_value());
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "short").has_value());
    EXPECT_EQ(read_file(dir_ / "a.json").value(), "short");
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "").has_value());
    EXPECT_EQ(read_file(dir_ / "a.json").value(), "");
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

// A new file is private unless asked otherwise; a replaced one keeps the mode
// it has, except a secret, which is always put back to its own.
TEST_F(AtomicFileTest, ModesOfNewAndReplacedFiles) {
    struct Case {
        const char* name;
        std::optional<mode_t> existing;  // the mode the file has before the write, if it exists
        std::optional<mode_t> requested;
        ExistingMode rule;
        mode_t expected;
    };
    const Case cases[] = {
        {"new.json", std::nullopt, std::nullopt, ExistingMode::Keep, 0600},
        {"new-shared.json", std::nullopt, 0644, ExistingMode::Keep, 0644},
        {"kept-open.json", 0644, std::nullopt, ExistingMode::Keep, 0644},
        {"kept-closed.json", 0640, std::nullopt, ExistingMode::Keep, 0640},
        {"kept-narrow.json", 0400, 0644, ExistingMode::Keep, 0400},
        {"secret.bin", 0644, 0600, ExistingMode::Replace, 0600},
    };
    // A mask of 022 lets a requested 0644 come through unchanged whatever mask the environment
    // has.
    const mode_t old_mask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.name;
        if (c.existing) {
            // ofstream creates the file with a mode shaped by the umask, so chmod then sets the
            // exact starting mode for the case.
            std::ofstream(file) << "old";
            ASSERT_EQ(chmod(file.c_str(), *c.existing), 0);
        }
        // Cases with no requested mode use the two-argument overload to exercise its defaults. For
        // example, kept-narrow.json starts at 0400, asks for 0644 with Keep and stays 0400, while
        // secret.bin starts at 0644, asks for 0600 with Replace and ends at 0600.
        auto written = c.requested ? write_file_atomic(file, "new", *c.requested, c.rule)
                                   : write_file_atomic(file, "new");
        ASSERT_TRUE(written.has_value()) << written.error().display();
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // Masking with 07777 drops the file-type bits of st_mode and leaves the permission,
        // setuid, setgid and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_EQ(read_file(file).value_or(""), "new");
    }
    umask(old_mask);
}

TEST_F(AtomicFileTest, AFailedRenameKeepsTheTargetAndRemovesTheTemporary) {
    // A non-empty folder at the target path makes the rename onto it fail with EISDIR after the
    // temporary has been written.
    fs::create_directory(dir_ / "target");
    std::ofstream(dir_ / "target" / "inside") << "keep";
    auto written = write_file_atomic(dir_ / "target", "new");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), AppError::Kind::Io);
    EXPECT_EQ(written.error().message(), AppError::os_error_text(EISDIR));
    EXPECT_EQ(names(), std::vector<std::string>{"target"});
    EXPECT_EQ(read_file(dir_ / "target" / "inside").value(), "keep");
}

TEST_F(AtomicFileTest, AWriteThatFailsMidwayKeepsTheOldContent) {
    ASSERT_TRUE(write_file_atomic(dir_ / "state.json", "old content").has_value());
    // A file-size limit makes the write itself fail part of the way through (EFBIG).
    rlimit saved{};
    // The limit of 4096 bytes lets the 10000-byte write start and then fail partway with EFBIG.
    // SIGXFSZ is ignored because its default action would end the process instead of letting write
    // report the error.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto written = write_file_atomic(dir_ / "state.json", std::string(10'000, 'n'));
    // The limit and the handler are restored before any assertion, so an assertion that fails
    // cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), AppError::from_errno(EFBIG));
    EXPECT_EQ(read_file(dir_ / "state.json").value(), "old content");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

struct FailureCase {
    const char* name;
    // It may contain a NUL byte, so it is a std::string built with an explicit length rather than
    // a C string.
    std::string relative;  // inside the test folder
    bool write;
    std::string message;
};

// Makes gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileFailures : public AtomicFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AtomicFileFailures, FailAsIoWithTheSystemText) {
    const FailureCase& c = GetParam();
    // The folder gives ReadDirectory something to open, and it is the only entry names() should
    // list afterwards.
    fs::create_directory(dir_ / "folder");
    const fs::path path = dir_ / fs::path(c.relative);
    auto error = c.write ? write_file_atomic(path, "x").error() : read_file(path).error();
    EXPECT_EQ(error.display(), "IO error: " + c.message);
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

// A path containing a NUL byte is refused with its own message instead of an OS error text. The
// last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileFailures,
                         ::testing::Values(FailureCase{"WriteIntoMissingFolder", "missing/a.json", true,
                                                       "No such file or directory (os error 2)"},
                                           FailureCase{"WriteWithNulInName", std::string("a\0b", 3), true,
                                                       "file name contained an unexpected NUL byte"},
                                           FailureCase{"ReadMissing", "missing.json", false,
                                                       "No such file or directory (os error 2)"},
                                           FailureCase{"ReadDirectory", "folder", false,
                                                       "Is a directory (os error 21)"},
                                           FailureCase{"ReadWithNulInName", std::string("folder\0x", 8),
                                                       false, "file name contained an unexpected NUL byte"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, ReadTextRefusesInvalidUtf8) {
    // The first content has the byte 0xC3 followed by a byte that is not a UTF-8 continuation
    // byte, while the second has a complete two-byte sequence. The writer accepts both, so only
    // read_text_file checks the encoding.
    ASSERT_TRUE(write_file_atomic(dir_ / "bad.json", "{\"a\": \"\xC3\x28\"}").has_value());
    ASSERT_TRUE(write_file_atomic(dir_ / "good.json", "{\"a\": \"\xC3\xA9\"}").has_value());
    EXPECT_EQ(read_text_file(dir_ / "bad.json").error().display(),
              "IO error: stream did not contain valid UTF-8");
    EXPECT_EQ(read_text_file(dir_ / "good.json").value(), "{\"a\": \"\xC3\xA9\"}");
}

// Special files where a data file or a report is expected. Each read or write is
// answered at once; the alarm turns a blocking open into a failure of the test
// instead of a hang.
struct SpecialFileCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string message;
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialFiles : public AtomicFileTest, public ::testing::WithParamInterface<SpecialFileCase> {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        // If an open blocks on a FIFO that has no writer, the default action of SIGALRM ends the
        // run after 20 seconds instead of letting it hang. TearDown cancels the alarm with
        // alarm(0) before the folder is removed.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        AtomicFileTest::TearDown();
    }
};

TEST_P(SpecialFiles, AreRefusedWithoutBlocking) {
    const SpecialFileCase& c = GetParam();
    // Each kind is tried both at the path itself and through a symlink to it, so the checks apply
    // to what the link points at.
    for (const fs::path& path : {dir_ / "target", dir_ / "link"}) {
        SCOPED_TRACE(path.filename().string());
        // Both entries are removed at the end of each iteration, so the special file is made again
        // for the second pass.
        c.make(dir_ / "target");
        if (path.filename() == "link") fs::create_symlink(dir_ / "target", path);
        const std::string expected = "IO error: " + c.message;
        EXPECT_EQ(read_file(path).error().display(), expected);
        EXPECT_EQ(read_text_file(path).error().display(), expected);
        EXPECT_EQ(write_regular_file(path, "report").error().display(), expected);
        // Opening with O_CREAT and O_TRUNC must still refuse an existing special file instead of
        // opening it.
        EXPECT_EQ(open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644).error().display(), expected);
        fs::remove_all(path);
        fs::remove_all(dir_ / "target");
    }
}

// A FIFO is refused with EOPNOTSUPP, while a folder gives EISDIR from the system.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFiles,
    ::testing::Values(SpecialFileCase{"Fifo",
                                      [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                                      "Operation not supported (os error 95)"},
                      SpecialFileCase{"Folder", [](const fs::path& p) { fs::create_directory(p); },
                                      "Is a directory (os error 21)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, FifoWithAReaderIsRefusedAsWell) {
    // With a reader present, a non-blocking open for writing would succeed.
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // O_NONBLOCK lets this open for reading return at once, even though no writer is present yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(write_regular_file(fifo, "report").error(), AppError::from_errno(EOPNOTSUPP));
    char byte;
    // On a non-blocking FIFO, a read of 0 means end of file with nothing buffered; bytes put in
    // the pipe by the refused writer would be returned here.
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
    ::close(reader);
}

TEST_F(AtomicFileTest, WriteInPlaceCreatesOrTruncates) {
    ASSERT_TRUE(write_regular_file(dir_ / "report.txt", "a longer first text").has_value());
    // Writing in place truncates the file, so the shorter second text leaves no tail of the first,
    // and no extra name appears.
    ASSERT_TRUE(write_regular_file(dir_ / "report.txt", "short").has_value());
    EXPECT_EQ(read_file(dir_ / "report.txt").value(), "short");
    EXPECT_EQ(names(), std::vector<std::string>{"report.txt"});
}

TEST_F(AtomicFileTest, TemporaryNamesAreRecognisedExactly) {
    struct Case {
        std::string name;
        std::optional<std::string> target;
    };
    // The accepted form is a leading point, the target, ".tmp-" and three decimal parts: a process
    // id from 1 to 2147483647, a counter up to 4294967295, and nanoseconds below 1000000000, each
    // without a sign or leading zero. That is why ".notes.tmp-2024-12-31" matches while "-1-00-1"
    // does not.
    const Case cases[] = {
        {".settings.json.tmp-123-0-999999999", "settings.json"},
        {".a1b2.json.tmp-1-22-333", "a1b2.json"},
        {".my backup.json.tmp-1-1-1", "my backup.json"},  // the form; whose target it is, the caller decides
        {".x.tmp-2147483647-4294967295-0", "x"},          // the largest numbers the writer gives
        {"settings.json.tmp-123-0-9", std::nullopt},      // no leading point
        {".settings.json.tmp-123-0", std::nullopt},       // a part missing
        {".settings.json.tmp-12x-0-9", std::nullopt},     // not a number
        {".settings.json.tmp-1-2-3-4", std::nullopt},     // a part too many
        {".settings.json.tmp-0-1-1", std::nullopt},       // no process has id 0
        {".settings.json.tmp-01-1-1", std::nullopt},      // a leading zero
        {".settings.json.tmp-1-00-1", std::nullopt},
        {".settings.json.tmp-+1-1-1", std::nullopt},  // a sign
        {".settings.json.tmp-1--1-1", std::nullopt},
        {".settings.json.tmp-1-1-1000000000", std::nullopt},  // nanoseconds are below a second
        {".settings.json.tmp-1-4294967296-1", std::nullopt},  // past the counter's range
        {".settings.json.tmp-2147483648-1-1", std::nullopt},  // past a process id's range
        {".settings.json.tmp-1-1-", std::nullopt},
        {".notes.tmp-2024-12-31", "notes"},  // the form again: the start keeps it, "notes" being no data file
        {".tmp-1-2-3", std::nullopt},        // no target name
        {".settings.json", std::nullopt},
        {"settings.json", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> target = temporary_file_target(c.name);
        EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, c.target) << c.name;
    }
}

TEST_F(AtomicFileTest, TheWritersOwnTemporaryNameIsRecognised) {
    std::vector<std::string> seen;
    // The callback runs while the temporary exists, so seen holds exactly its name; returning the
    // sink's result passes any write failure back to the writer.
    auto written = write_file_atomic_streamed(dir_ / "target.json", [&](const ContentSink& sink) {
        seen = names();  // the temporary file exists while the content is produced
        return sink("x");
    });
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(temporary_file_target(seen[0]), std::optional<std::string_view>("target.json")) << seen[0];
    // The overhead is 1 for the point, 5 for ".tmp-", 10 + 1 + 10 + 1 + 9 for the numbers and
    // dashes, which is 37, so the longest name for the 11-character target is 48 characters.
    EXPECT_LE(seen[0].size(), std::string("target.json").size() + kLongestTemporaryNameOverhead);
    const std::string longest = ".target.json.tmp-2147483647-4294967295-999999999";
    EXPECT_EQ(longest.size(), std::string("target.json").size() + kLongestTemporaryNameOverhead);
    EXPECT_EQ(temporary_file_target(longest), std::optional<std::string_view>("target.json"));
}

TEST_F(AtomicFileTest, StaleTemporariesOfTheGivenTargetsAreRemovedAndNothingElse) {
    // What a write interrupted by a crash leaves, beside files that only look alike.
    for (const char* name : {".settings.json.tmp-41-0-5", ".x.json.tmp-41-1-6", ".other.json.tmp-41-2-7",
                             "settings.json", ".hidden", ".settings.json.tmp-041-0-5"})
        std::ofstream(dir_ / name) << "x";
    // A folder and a symlink carrying temporary names are kept, as are names with a leading zero
    // or a target the predicate does not claim.
    fs::create_directory(dir_ / ".settings.json.tmp-1-2-3");
    fs::create_symlink(dir_ / "settings.json", dir_ / ".x.json.tmp-1-2-3");
    const auto own = [](std::string_view target) { return target == "settings.json" || target == "x.json"; };
    ASSERT_TRUE(remove_stale_temporary_files(dir_, own).has_value());
    EXPECT_EQ(names(),
              (std::vector<std::string>{".hidden", ".other.json.tmp-41-2-7", ".settings.json.tmp-041-0-5",
                                        ".settings.json.tmp-1-2-3", ".x.json.tmp-1-2-3", "settings.json"}));
    // A folder that does not exist, and a path that is a regular file, both report success and
    // remove nothing.
    EXPECT_TRUE(remove_stale_temporary_files(dir_ / "missing", own).has_value());
    EXPECT_TRUE(remove_stale_temporary_files(dir_ / "settings.json", own).has_value());
}

}  // namespace
}  // namespace oh
