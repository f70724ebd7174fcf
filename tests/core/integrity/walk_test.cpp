/*
 * Tests of `walk_files`, which takes a `ScanConfig`, a root path and an optional callback for
 * report lines, and returns either a list of `FileEntry` or an `AppError`. Each test builds a
 * small tree with `TempTree`, walks it (mostly through the `walk` helper, which gathers every
 * reported line), then checks the relative paths, digests, sizes, times and status of the entries
 * and the exact lines reported. The cases cover pruning by pattern, files and folders left out by
 * device and inode, symlinks followed or not, the size limit, special and unreadable files, and
 * roots that cannot be examined.
 */
#include "core/integrity/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/crypto/digest.h"
#include "core/integrity/temp_tree.h"

namespace oh {
namespace {

using oh::testing::TempTree;

// Patterns used by `walk` unless a test passes its own. As DefaultPatternsLeaveOutAndPrune shows,
// a plain name also matches inside a longer name (".git" leaves out ".gitignore", "node_modules"
// leaves out "old_node_modules_copy"). A "*.x" pattern matches only at the end and is
// case-sensitive, so "report.LOG" and "report.log.1" are kept.
const std::vector<std::string> kDefaultPatterns = {"*.tmp", "*.log",       "*.bak", "node_modules",
                                                   ".git",  "__pycache__", "*.pyc"};

// Keeps the walk's result together with every line the walk reported, so a test can check that a
// successful walk stayed quiet or reported exactly the expected errors.
struct Walk {
    Result<std::vector<FileEntry>> entries;
    std::vector<std::string> lines;
};

// The patterns are taken by value so they can be moved into the config.
Walk walk(const std::string& root, std::vector<std::string> patterns = kDefaultPatterns) {
    // The callback captures `result` by reference and appends to `lines` while `walk_files` runs;
    // `entries` is then overwritten with the returned value.
    Walk result{std::vector<FileEntry>{}, {}};
    result.entries = walk_files(ScanConfig::standard(std::move(patterns)), root,
                                [&](std::string_view line) { result.lines.emplace_back(line); });
    return result;
}

// The paths go into a set, so walk order and duplicates play no part in comparisons; tests that
// depend on order read `entries` directly.
std::set<std::string> relative_paths(const std::vector<FileEntry>& entries) {
    std::set<std::string> out;
    for (const FileEntry& e : entries) out.insert(e.relative_path);
    return out;
}

// `ftruncate` sets the size without writing data, so the files can be large without filling the
// disk. An ASSERT failing here returns only from this helper, not from the test.
void make_sparse_file(const std::string& path, off_t size) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

// The empty directory gives no entry, since only files are listed. `status` is expected to be
// `Unknown` on every entry the walk returns.
TEST(Walk, ListsEveryFileWithDigestSizeAndTimeJoinedWithSlashes) {
    TempTree tree;
    tree.write("top.txt", "top");
    tree.write("a/one.txt", "1");
    tree.write("a/b/two.txt", "22");
    tree.write("a/b/c/three.txt", "333");
    tree.make_directory("empty");
    // The root is tried with and without a trailing slash; either way `path` must be the root, one
    // slash and the relative path, with no doubled slash.
    for (const std::string& root : {tree.root(), tree.root() + "/"}) {
        Walk w = walk(root);
        ASSERT_TRUE(w.entries.has_value()) << w.entries.error().display();
        EXPECT_TRUE(w.lines.empty());
        EXPECT_EQ(relative_paths(*w.entries),
                  (std::set<std::string>{"top.txt", "a/one.txt", "a/b/two.txt", "a/b/c/three.txt"}));
        for (const FileEntry& e : *w.entries) {
            EXPECT_EQ(e.path, tree.root() + "/" + e.relative_path);
            struct stat info {};
            ASSERT_EQ(stat(e.path.c_str(), &info), 0);
            EXPECT_EQ(e.hash, *hash_file(e.path));
            EXPECT_EQ(e.size, static_cast<uint64_t>(info.st_size));
            // Seconds and nanoseconds both come from `st_mtim`, so the entry keeps the full
            // precision of the modification time.
            EXPECT_EQ(e.modified.seconds, info.st_mtim.tv_sec);
            EXPECT_EQ(e.modified.nanos, static_cast<uint32_t>(info.st_mtim.tv_nsec));
            EXPECT_EQ(e.status, FileStatus::Unknown);
        }
    }
}

// Pre-order: everything below a directory comes in one run, before its next sibling.
TEST(Walk, SubtreesAreWalkedWhole) {
    // Three directories, each with two subfolders of two files plus "g", and a sibling file at the
    // top, give 3 × (2 × 2 + 1 + 1) = 18 entries.
    TempTree tree;
    for (const char* dir : {"p", "q", "r"}) {
        for (const char* sub : {"x", "y"}) {
            tree.write(std::string(dir) + "/" + sub + "/f1", "a");
            tree.write(std::string(dir) + "/" + sub + "/f2", "b");
        }
        tree.write(std::string(dir) + "/g", "c");
        tree.write(std::string(dir) + ".file", "d");
    }
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    ASSERT_EQ(w.entries->size(), 18u);
    // If the entries with a prefix sit at indexes 3, 4 and 5, then 5 − 3 + 1 = 3 equals their
    // count. A gap means some other entry came between them, and the subtree was not walked in one
    // run.
    for (const char* prefix : {"p/", "q/", "r/", "p/x/", "p/y/", "q/x/", "r/y/"}) {
        std::vector<size_t> positions;
        for (size_t i = 0; i < w.entries->size(); ++i) {
            if ((*w.entries)[i].relative_path.starts_with(prefix)) positions.push_back(i);
        }
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back() - positions.front() + 1, positions.size()) << prefix;
    }
}

// Every entry except the three in the expected set is left out, either by name or because a folder
// above it matched. None of them is reported as a line.
TEST(Walk, DefaultPatternsLeaveOutAndPrune) {
    TempTree tree;
    tree.write(".gitignore", "x");
    tree.write(".github/workflows/ci.yml", "x");
    tree.write("report.log", "x");
    tree.write("report.LOG", "x");
    tree.write("report.log.1", "x");
    tree.write("node_modules/pkg/index.js", "x");
    tree.write("old_node_modules_copy/a.js", "x");
    tree.write("keep/notes.txt", "x");
    // A directory that matches a suffix pattern is not entered, although the
    // files below it would not match on their own.
    tree.write("x.log/inner.txt", "x");
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    EXPECT_EQ(relative_paths(*w.entries),
              (std::set<std::string>{"report.LOG", "report.log.1", "keep/notes.txt"}));
    EXPECT_TRUE(w.lines.empty());
}

// The empty pattern and "*" both match every path below the root. Both walks succeed with no
// entries and no lines; the root itself is never tested against the patterns.
TEST(Walk, PatternsThatMatchEveryPathGiveAnEmptyWalk) {
    TempTree tree;
    tree.write("a.txt", "x");
    tree.write("sub/b.txt", "x");
    for (const std::vector<std::string>& patterns : {std::vector<std::string>{""}, {"*"}}) {
        Walk w = walk(tree.root(), patterns);
        ASSERT_TRUE(w.entries.has_value());
        EXPECT_TRUE(w.entries->empty()) << patterns[0];
        EXPECT_TRUE(w.lines.empty());
    }
}

// Where a folder lies never leaves its files out: the patterns see only the
// part of each path below the folder, and there they work as ever.
TEST(Walk, PatternsTestOnlyThePathBelowTheFolder) {
    // Each folder name would match a default pattern if the whole path were tested: ".git" occurs
    // inside "site.github.io", and the others hold "node_modules", "*.bak", "*.log" or
    // "__pycache__". Below the folder, ".github", "old_node_modules_copy" and "trace.log" are
    // still left out.
    for (const std::string folder :
         {"site.github.io", "node_modules/project", "backup.bak", "logs.log", "src/__pycache__/copy"}) {
        TempTree tree;
        const std::string root = tree.make_directory(folder);
        tree.write(folder + "/a.txt", "a");
        tree.write(folder + "/sub/b.txt", "b");
        tree.write(folder + "/.github/workflows/ci.yml", "left out");
        tree.write(folder + "/old_node_modules_copy/x.js", "left out");
        tree.write(folder + "/sub/trace.log", "left out");
        // With the trailing slash as well, so that a slash at the end does not change where "below
        // the folder" begins.
        for (const std::string& given : {root, root + "/"}) {
            Walk w = walk(given);
            ASSERT_TRUE(w.entries.has_value()) << given;
            EXPECT_EQ(relative_paths(*w.entries), (std::set<std::string>{"a.txt", "sub/b.txt"})) << given;
            EXPECT_TRUE(w.lines.empty());
        }
    }
}

// A single file protected on its own is not left out by its own name either.
TEST(Walk, RootFileIsNotLeftOutByItsOwnName) {
    // "notes.log" matches "*.log", but as the root its relative path is empty, so no pattern has
    // anything to match.
    TempTree tree;
    const std::string file = tree.write("notes.log", "n");
    Walk w = walk(file);
    ASSERT_TRUE(w.entries.has_value());
    ASSERT_EQ(w.entries->size(), 1u);
    EXPECT_EQ((*w.entries)[0].path, file);
}

// One file has exactly the limit's size and the other is one byte larger. Only the first is kept,
// and the second is dropped without a line.
TEST(Walk, SizeLimitIsStrict) {
    TempTree tree;
    make_sparse_file(tree.path("exact.bin"), 104857600);
    make_sparse_file(tree.path("over.bin"), 104857601);
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    ASSERT_EQ(w.entries->size(), 1u);
    EXPECT_EQ((*w.entries)[0].relative_path, "exact.bin");
    EXPECT_EQ((*w.entries)[0].size, 104857600u);
    EXPECT_TRUE(w.lines.empty());
}

// Whether a file can be read does not change whether it is left out for its size.
TEST(Walk, UnreadableFileOverTheLimitIsLeftOutQuietlyAndOneWithinItIsAHashError) {
    // Permission bits do not stop root from reading, so mode 0 would not make the files
    // unreadable.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempTree tree;
    make_sparse_file(tree.path("over.bin"), 104857601);
    tree.write("small.txt", "s");
    ASSERT_EQ(chmod(tree.path("over.bin").c_str(), 0), 0);
    ASSERT_EQ(chmod(tree.path("small.txt").c_str(), 0), 0);
    // The large file is dropped for its size, which its metadata shows without opening it. The
    // small one passes that check, fails to open, and gives a line but no entry; the walk as a
    // whole still succeeds.
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    EXPECT_TRUE(w.entries->empty());
    // Hash failures are reported as "Hash error for", the full path, then the IO error text with
    // its errno.
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Hash error for " + tree.path("small.txt") +
                                                 ": IO error: Permission denied (os error 13)"}));
}

// A file root is hashed itself; its relative path is empty and `path` is the text given.
TEST(Walk, RootThatIsAFileGivesOneEntryWithAnEmptyRelativePath) {
    TempTree tree;
    std::string file = tree.write("single.txt", "content");
    Walk w = walk(file);
    ASSERT_TRUE(w.entries.has_value());
    ASSERT_EQ(w.entries->size(), 1u);
    EXPECT_EQ((*w.entries)[0].path, file);
    EXPECT_EQ((*w.entries)[0].relative_path, "");
    EXPECT_EQ((*w.entries)[0].hash, sha256_hex("content"));
}

// A missing path, an empty string, and a path with an embedded NUL all fail as `path_not_found`
// carrying the root exactly as given, with no line reported. The length argument 2 keeps the NUL
// in the string, and no system path call can accept such a path.
TEST(Walk, RootThatCannotBeExaminedIsNotFound) {
    TempTree tree;
    for (const std::string& root :
         {tree.path("missing"), std::string(), tree.root() + std::string("\0x", 2)}) {
        Walk w = walk(root);
        ASSERT_FALSE(w.entries.has_value());
        EXPECT_EQ(w.entries.error(), AppError::path_not_found(root));
        EXPECT_TRUE(w.lines.empty());
    }
    EXPECT_EQ(walk(tree.path("missing")).entries.error().display(),
              "Path not found: " + tree.path("missing"));
}

// A folder that can no longer be listed is as absent as a missing one.
TEST(Walk, RootThatCannotBeListedIsNotFound) {
    // Unlike a locked folder below the root, which is reported and skipped
    // (UnreadableDirectoryIsReportedAndTheWalkGoesOn), a root that cannot be listed fails the
    // whole walk.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempTree tree;
    const std::string root = tree.make_directory("locked");
    tree.write("locked/a.txt", "a");
    ASSERT_EQ(chmod(root.c_str(), 0), 0);
    Walk w = walk(root);
    ASSERT_FALSE(w.entries.has_value());
    EXPECT_EQ(w.entries.error(), AppError::path_not_found(root));
    EXPECT_TRUE(w.lines.empty());
}

// With `root_must_be_directory` set, a file root fails just like a missing one, while the same
// config walks a directory normally. The two-argument call reports no lines.
TEST(Walk, RootThatMustBeADirectoryIsNotFoundAsAFile) {
    TempTree tree;
    const std::string file = tree.write("was_a_folder", "now a file");
    ScanConfig config = ScanConfig::standard({});
    config.root_must_be_directory = true;
    auto entries = walk_files(config, file);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error(), AppError::path_not_found(file));
    tree.write("folder/a.txt", "a");
    EXPECT_EQ(walk_files(config, tree.path("folder"))->size(), 1u);
}

// Directories left out are told by device and inode: wherever they lie and
// however they are reached, and a copy of one (same names, other inodes) is
// walked as any folder.
TEST(Walk, LeftOutDirectoriesAreNeverEntered) {
    // `left_out` is a callable that returns the identities to skip. "root/deep/.." reaches the
    // same directory through other text and must give the same entries.
    TempTree tree;
    tree.write("root/a.txt", "a");
    tree.write("root/deep/own/state.json", "changes at every scan");
    tree.write("root/deep/own/inner/more.json", "m");
    tree.write("root/copy/own/state.json", "a copy is walked");
    ASSERT_EQ(symlink(tree.path("root/deep/own").c_str(), tree.path("root/link_to_own").c_str()), 0);
    struct stat own {};
    ASSERT_EQ(stat(tree.path("root/deep/own").c_str(), &own), 0);
    ScanConfig config = ScanConfig::standard({});
    // `own` is captured by value, so the identity is fixed by the `stat` taken before the walks.
    config.left_out = [own] { return std::vector{FileIdentity::of(own)}; };
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };

    for (const std::string& root : {tree.path("root"), tree.path("root/deep/..")}) {
        lines.clear();
        auto entries = walk_files(config, root, collect);
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(relative_paths(*entries), (std::set<std::string>{"a.txt", "copy/own/state.json"})) << root;
        // The link is an entry of its own, never entered, as any link to a folder.
        EXPECT_EQ(lines.size(), 1u);
    }
    // A root that is itself left out, by its path or through a link, walks empty.
    for (const std::string& root : {tree.path("root/deep/own"), tree.path("root/link_to_own")}) {
        lines.clear();
        auto entries = walk_files(config, root, collect);
        ASSERT_TRUE(entries.has_value());
        EXPECT_TRUE(entries->empty()) << root;
    }
}

// Files left out are told by device and inode too: a link to one, a hard link
// to one and the file itself as the root are not hashed, without a word, while
// a copy is. The identities are asked for at each walk, so a file replaced by a
// rename since the last walk is left out as the file it is now.
TEST(Walk, LeftOutFilesAreNotHashedHoweverReached) {
    // `asked` counts calls to `left_out`: one per walk, not one per file.
    TempTree tree;
    tree.write("root/a.txt", "a");
    const std::string own = tree.write("own/chain.json", "changes at every scan");
    tree.write("root/copy.json", "changes at every scan");
    ASSERT_EQ(symlink(own.c_str(), tree.path("root/link_to_own").c_str()), 0);
    ASSERT_EQ(link(own.c_str(), tree.path("root/hard_link_to_own").c_str()), 0);
    size_t asked = 0;
    ScanConfig config = ScanConfig::standard({});
    config.left_out = [&] {
        ++asked;
        struct stat info {};
        EXPECT_EQ(stat(own.c_str(), &info), 0);
        return std::vector{FileIdentity::of(info)};
    };
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };

    auto entries = walk_files(config, tree.path("root"), collect);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(relative_paths(*entries), (std::set<std::string>{"a.txt", "copy.json"}));
    // The message after `<<` is built only when the check fails, that is when `lines` is not
    // empty, so `front` has an element to read.
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(asked, 1u);

    // Written again as the program writes its files: a new file renamed over it.
    tree.write("own/.chain.json.new", "the next version");
    ASSERT_EQ(rename(tree.path("own/.chain.json.new").c_str(), own.c_str()), 0);
    entries = walk_files(config, tree.path("root"), collect);
    ASSERT_TRUE(entries.has_value());
    // The hard link still names the old file, which is nobody's own any more.
    EXPECT_EQ(relative_paths(*entries), (std::set<std::string>{"a.txt", "copy.json", "hard_link_to_own"}));
    EXPECT_EQ(asked, 2u);

    // As roots, both the file itself and the symlink to it resolve to the left-out identity. Both
    // give no entries and report nothing.
    for (const std::string& root : {own, tree.path("root/link_to_own")}) {
        entries = walk_files(config, root, collect);
        ASSERT_TRUE(entries.has_value()) << root;
        EXPECT_TRUE(entries->empty()) << root;
    }
    EXPECT_TRUE(lines.empty());
}

// With links not followed, "hidden.txt" under the linked folder never appears. The folder link and
// the dangling link are each tried as files, fail to hash, and give lines instead of entries.
TEST(Walk, LinksBelowTheRootAreNotFollowed) {
    TempTree tree;
    std::string target = tree.write("outside/target.txt", "target content");
    tree.write("inside/real.txt", "r");
    tree.write("outside/deep/hidden.txt", "h");
    ASSERT_EQ(symlink(target.c_str(), tree.path("inside/file_link").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("outside/deep").c_str(), tree.path("inside/dir_link").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("nowhere").c_str(), tree.path("inside/dangling").c_str()), 0);

    Walk w = walk(tree.path("inside"));
    ASSERT_TRUE(w.entries.has_value());
    std::map<std::string, FileEntry> by_path;
    for (const FileEntry& e : *w.entries) by_path[e.relative_path] = e;
    EXPECT_EQ(relative_paths(*w.entries), (std::set<std::string>{"real.txt", "file_link"}));
    // A link to a file is listed under its own path with the target's content.
    EXPECT_EQ(by_path["file_link"].path, tree.path("inside/file_link"));
    EXPECT_EQ(by_path["file_link"].hash, sha256_hex("target content"));
    // 14 is the length of "target content": the size comes from the target, not from the link.
    EXPECT_EQ(by_path["file_link"].size, 14u);
    // Sorted so the check does not depend on the order in which the walk reached the two links.
    std::sort(w.lines.begin(), w.lines.end());
    EXPECT_EQ(w.lines, (std::vector<std::string>{
                           "Hash error for " + tree.path("inside/dangling") +
                               ": IO error: No such file or directory (os error 2)",
                           "Hash error for " + tree.path("inside/dir_link") +
                               ": IO error: Is a directory (os error 21)",
                       }));
}

// With `follow_symlinks`, "away" is entered and its file is listed under "away/". The link back to
// "root" is reported once as a loop and not walked again, so "own.txt" appears only once.
TEST(Walk, FollowedLinksAreEnteredAndLoopsReported) {
    TempTree tree;
    tree.write("root/own.txt", "o");
    tree.write("elsewhere/far.txt", "f");
    ASSERT_EQ(symlink(tree.path("elsewhere").c_str(), tree.path("root/away").c_str()), 0);
    ASSERT_EQ(symlink(tree.path("root").c_str(), tree.path("root/loop").c_str()), 0);
    ScanConfig config = ScanConfig::standard({});
    config.follow_symlinks = true;
    std::vector<std::string> lines;
    auto entries =
        walk_files(config, tree.path("root"), [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(relative_paths(*entries), (std::set<std::string>{"own.txt", "away/far.txt"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Walk error: File system loop found: " + tree.path("root/loop")))
        << lines[0];
}

// The root link is followed to list the folder's files, and the link is also tried as a file
// entry, which fails with "Is a directory".
TEST(Walk, RootThatIsALinkIsWalkedThroughButCountsAsALink) {
    TempTree tree;
    tree.write("real/a.txt", "a");
    tree.write("real/sub/b.txt", "b");
    std::string link = tree.path("lnk");
    ASSERT_EQ(symlink(tree.path("real").c_str(), link.c_str()), 0);

    Walk w = walk(link);
    ASSERT_TRUE(w.entries.has_value());
    EXPECT_EQ(relative_paths(*w.entries), (std::set<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Hash error for " + link +
                                                 ": IO error: Is a directory (os error 21)"}));

    // A pattern matching the root's own text leaves nothing out.
    Walk excluded = walk(link, {"*lnk"});
    ASSERT_TRUE(excluded.entries.has_value());
    EXPECT_EQ(relative_paths(*excluded.entries), (std::set<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(excluded.lines, w.lines);
}

// Opening a FIFO for reading waits for a writer, so the walk must refuse it without such an open.
// It is reported with an IO error whose exact text is not checked.
TEST(Walk, SpecialFilesAreRefusedWithoutBlocking) {
    TempTree tree;
    tree.write("plain.txt", "p");
    ASSERT_EQ(mkfifo(tree.path("pipe").c_str(), 0644), 0);
    alarm(30);  // a walk that blocks on the FIFO ends the test program instead of hanging it
    Walk w = walk(tree.root());
    // Cancels the pending alarm once the walk has returned.
    alarm(0);
    ASSERT_TRUE(w.entries.has_value());
    EXPECT_EQ(relative_paths(*w.entries), (std::set<std::string>{"plain.txt"}));
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(w.lines[0].starts_with("Hash error for " + tree.path("pipe") + ": IO error: ")) << w.lines[0];
}

// The name holds a byte that is not valid UTF-8. The relative path shows it as the replacement
// character, yet the hash comes from the real file, so the file is opened by its raw name.
TEST(Walk, NamesThatAreNotUtf8AreShownWithReplacementCharacters) {
    TempTree tree;
    tree.write(
        "bad\xff"
        "name.txt",
        "bytes");
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    ASSERT_EQ(w.entries->size(), 1u);
    EXPECT_EQ((*w.entries)[0].relative_path, "bad\xEF\xBF\xBDname.txt");
    EXPECT_EQ((*w.entries)[0].hash, sha256_hex("bytes"));
}

// A locked folder below the root is reported as a "Walk error" and skipped, and its sibling is
// still listed.
TEST(Walk, UnreadableDirectoryIsReportedAndTheWalkGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempTree tree;
    tree.write("locked/secret.txt", "s");
    tree.write("open/visible.txt", "v");
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0), 0);
    Walk w = walk(tree.root());
    ASSERT_TRUE(w.entries.has_value());
    EXPECT_EQ(relative_paths(*w.entries), (std::set<std::string>{"open/visible.txt"}));
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Walk error: IO error for operation on " +
                                                 tree.path("locked") + ": Permission denied (os error 13)"}));
}

}  // namespace
}  // namespace oh
