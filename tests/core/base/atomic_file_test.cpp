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

#include "core/io/regular_file.h"

namespace oh {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "oh-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every name in the folder: a failed or finished write must leave no temporary behind.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, WritesANewFileAndReadsItBack) {
    const std::string bytes("line one\nline two\0binary", 24);
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", bytes).has_value());
    auto read = read_file(dir_ / "a.json");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, bytes);
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, ReplacesTheWholeOldContent) {
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", std::string(100'000, 'x')).has_value());
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "short").has_value());
    EXPECT_EQ(read_file(dir_ / "a.json").value(), "short");
    ASSERT_TRUE(write_file_atomic(dir_ / "a.json", "").has_value());
    EXPECT_EQ(read_file(dir_ / "a.json").value(), "");
    EXPECT_EQ(names(), std::vector<std::string>{"a.json"});
}

TEST_F(AtomicFileTest, GivesANewFileTheRequestedMode) {
    const mode_t old_mask = umask(022);
    ASSERT_TRUE(write_file_atomic(dir_ / "secret.bin", "k", 0600).has_value());
    ASSERT_TRUE(write_file_atomic(dir_ / "plain.json", "{}").has_value());
    umask(old_mask);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "secret.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir_ / "plain.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, AFailedRenameKeepsTheTargetAndRemovesTheTemporary) {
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
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto written = write_file_atomic(dir_ / "state.json", std::string(10'000, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), AppError::from_errno(EFBIG));
    EXPECT_EQ(read_file(dir_ / "state.json").value(), "old content");
    EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

struct FailureCase {
    const char* name;
    std::string relative;  // inside the test folder
    bool write;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileFailures : public AtomicFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AtomicFileFailures, FailAsIoWithTheSystemText) {
    const FailureCase& c = GetParam();
    fs::create_directory(dir_ / "folder");
    const fs::path path = dir_ / fs::path(c.relative);
    auto error = c.write ? write_file_atomic(path, "x").error() : read_file(path).error();
    EXPECT_EQ(error.display(), "IO error: " + c.message);
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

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
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        AtomicFileTest::TearDown();
    }
};

TEST_P(SpecialFiles, AreRefusedWithoutBlocking) {
    const SpecialFileCase& c = GetParam();
    for (const fs::path& path : {dir_ / "target", dir_ / "link"}) {
        SCOPED_TRACE(path.filename().string());
        c.make(dir_ / "target");
        if (path.filename() == "link") fs::create_symlink(dir_ / "target", path);
        const std::string expected = "IO error: " + c.message;
        EXPECT_EQ(read_file(path).error().display(), expected);
        EXPECT_EQ(read_text_file(path).error().display(), expected);
        EXPECT_EQ(write_regular_file(path, "report").error().display(), expected);
        EXPECT_EQ(open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644).error().display(), expected);
        fs::remove_all(path);
        fs::remove_all(dir_ / "target");
    }
}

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
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(write_regular_file(fifo, "report").error(), AppError::from_errno(EOPNOTSUPP));
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
    ::close(reader);
}

TEST_F(AtomicFileTest, WriteInPlaceCreatesOrTruncates) {
    ASSERT_TRUE(write_regular_file(dir_ / "report.txt", "a longer first text").has_value());
    ASSERT_TRUE(write_regular_file(dir_ / "report.txt", "short").has_value());
    EXPECT_EQ(read_file(dir_ / "report.txt").value(), "short");
    EXPECT_EQ(names(), std::vector<std::string>{"report.txt"});
}

TEST_F(AtomicFileTest, TemporaryNamesAreRecognisedExactly) {
    struct Case {
        std::string name;
        bool temporary;
    };
    const Case cases[] = {
        {".settings.json.tmp-123-0-999999999", true},
        {".a1b2.json.tmp-1-22-333", true},
        {"settings.json.tmp-123-0-9", false},   // no leading point
        {".settings.json.tmp-123-0", false},    // a part missing
        {".settings.json.tmp-12x-0-9", false},  // not a number
        {".settings.json.tmp-1-2-3-4", false},  // a part too many
        {".tmp-1-2-3", false},                  // no target name
        {".settings.json", false},
        {"settings.json", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_temporary_file_name(c.name), c.temporary) << c.name;
}

TEST_F(AtomicFileTest, StaleTemporariesAreRemovedAndNothingElse) {
    // What a write interrupted by a crash leaves, beside files that only look alike.
    for (const char* name : {".settings.json.tmp-41-0-5", ".x.json.tmp-41-1-6", "settings.json", ".hidden"})
        std::ofstream(dir_ / name) << "x";
    fs::create_directory(dir_ / ".folder.tmp-1-2-3");
    fs::create_symlink(dir_ / "settings.json", dir_ / ".link.tmp-1-2-3");
    ASSERT_TRUE(remove_stale_temporary_files(dir_).has_value());
    EXPECT_EQ(names(),
              (std::vector<std::string>{".folder.tmp-1-2-3", ".hidden", ".link.tmp-1-2-3", "settings.json"}));
    EXPECT_TRUE(remove_stale_temporary_files(dir_ / "missing").has_value());
    EXPECT_TRUE(remove_stale_temporary_files(dir_ / "settings.json").has_value());
}

}  // namespace
}  // namespace oh
