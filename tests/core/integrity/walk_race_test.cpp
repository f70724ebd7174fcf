// What a walk does when the tree changes under it or holds files that act when
// opened: a folder swapped for a link to an outside folder after its parent was
// listed is not entered, and a FIFO (in the tree, or named by a link) is never
// opened, so a writer blocked on it stays blocked; hashed alone, a file is not
// taken for a FIFO that trades names with it between the look and the open.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/crypto/digest.h"
#include "core/integrity/blocked_writer.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::BlockedWriter;
using oh::testing::TempTree;
using namespace std::chrono_literals;

struct Walked {
    std::vector<FileEntry> entries;
    std::vector<std::string> lines;
};

Walked walk_one_thread(const std::string& root) {
    ScanConfig config = ScanConfig::standard({});
    config.hash_threads = 1;  // hashes in walk order, so the walk waits on each file
    Walked walked;
    auto entries = walk_files(config, root, [&](std::string_view line) { walked.lines.emplace_back(line); });
    EXPECT_TRUE(entries.has_value());
    if (entries) walked.entries = std::move(*entries);
    return walked;
}

// A file of `root` that the file system lists before `folder`: the walk opens
// it after the listing and before it enters the folder.
std::string file_listed_before(const TempTree& tree, const std::string& root, const std::string& folder) {
    for (int i = 0; i < 16; ++i) tree.write(root + "/t" + std::to_string(i), "t");
    std::string before;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path(root))) {
        const std::string name = entry.path().filename().string();
        if (name == folder) return before;
        if (before.empty()) before = name;
    }
    return before;
}

// The folder "root/sub" holds inside.txt; when the walk opens a file listed
// before it, a watcher swaps it for a link to "outside", which holds a file of
// the same name. The walk must never store the outside file's hash.
TEST(SwappedFolder, ALinkPutInPlaceOfAListedFolderIsNotEntered) {
    bool raced = false;
    // The watcher may come late on a busy machine; then the swap missed the walk.
    for (int attempt = 0; attempt < 3 && !raced; ++attempt) {
        TempTree tree;
        tree.write("root/sub/inside.txt", "inside");
        tree.write("outside/inside.txt", "outside");
        const std::string trigger = file_listed_before(tree, "root", "sub");
        ASSERT_FALSE(trigger.empty()) << "no file is listed before the folder";
        // Big enough that hashing it gives the watcher ample time.
        tree.write("root/" + trigger, std::string(32u << 20, 'x'));

        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, tree.path("root").c_str(), IN_OPEN), 0);
        std::atomic<bool> swapped = false;
        std::thread watcher([&] {
            alignas(inotify_event) char buffer[4096];
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!swapped && std::chrono::steady_clock::now() < deadline) {
                pollfd readable{watch, POLLIN, 0};
                if (poll(&readable, 1, 100) <= 0) continue;
                const ssize_t size = read(watch, buffer, sizeof buffer);
                for (ssize_t offset = 0; offset < size;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (event->len == 0 || trigger != event->name) continue;
                    std::filesystem::rename(tree.path("root/sub"), tree.path("stash"));
                    std::filesystem::create_directory_symlink(tree.path("outside"), tree.path("root/sub"));
                    swapped = true;
                    break;
                }
            }
        });
        Walked walked = walk_one_thread(tree.path("root"));
        watcher.join();
        close(watch);
        ASSERT_TRUE(swapped);

        bool entered_real_folder = false;
        for (const FileEntry& entry : walked.entries) {
            EXPECT_NE(entry.hash, sha256_hex("outside")) << entry.relative_path << " came from outside";
            if (entry.relative_path == "sub/inside.txt") entered_real_folder = true;
        }
        if (entered_real_folder) continue;  // the swap came after the walk had entered the folder
        raced = true;
        const std::string refused = "Walk error: IO error for operation on " + tree.path("root/sub") + ": ";
        ASSERT_EQ(walked.lines.size(), 1u);
        EXPECT_TRUE(walked.lines[0].starts_with(refused)) << walked.lines[0];
    }
    EXPECT_TRUE(raced) << "the swap never happened between the listing and the folder's opening";
}

TEST(SpecialFiles, AWriterBlockedOnAFifoStaysBlockedThroughAWalk) {
    for (bool through_a_link : {false, true}) {
        TempTree tree;
        tree.write("root/plain.txt", "p");
        const std::string fifo = tree.path(through_a_link ? "elsewhere.fifo" : "root/pipe");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        if (through_a_link) {
            ASSERT_EQ(symlink(fifo.c_str(), tree.path("root/pipe").c_str()), 0);
        }
        BlockedWriter writer(fifo);
        ASSERT_TRUE(writer.wait_until_blocked());

        std::vector<std::string> lines;
        auto entries = walk_files(ScanConfig::standard({}), tree.path("root"),
                                  [&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(lines, std::vector<std::string>{"Hash error for " + tree.path("root/pipe") +
                                                  ": IO error: Operation not supported (os error 95)"});
        // Hashing it by itself, as verify_file does, leaves it alone too.
        EXPECT_FALSE(hash_file_below(tree.path("root"), "pipe").has_value());
        EXPECT_FALSE(hash_file(tree.path("root/pipe")).has_value());
        EXPECT_FALSE(writer.released()) << (through_a_link ? "through a link" : "in the folder");
    }
}

// A file and a FIFO trade names as fast as they can while single hashes (as
// verify_file makes them) look at both names: whatever a name is when it is
// looked at, what gets opened is never the FIFO.
TEST(SpecialFiles, AFifoTradingNamesWithAFileIsNeverOpenedByASingleHash) {
    TempTree tree;
    const std::string file = tree.write("root/a", "a");
    const std::string fifo = tree.path("root/b");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    BlockedWriter writer(fifo);
    ASSERT_TRUE(writer.wait_until_blocked());

    std::atomic<bool> done = false;
    std::atomic<long> trades = 0;
    std::thread trader([&] {
        while (!done) {
            if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE) == 0) ++trades;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    long hashes = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const char* name : {"a", "b"}) {
            auto below = hash_file_below(tree.path("root"), name);
            EXPECT_EQ(below.value_or(sha256_hex("a")), sha256_hex("a"));
            auto by_path = hash_file(tree.path("root/") + name);
            EXPECT_EQ(by_path.value_or(sha256_hex("a")), sha256_hex("a"));
            hashes += 2;
        }
    }
    done = true;
    trader.join();
    ASSERT_GT(trades.load(), 100) << "the names hardly moved";
    EXPECT_FALSE(writer.released()) << "opened within " << hashes << " hashes";
}

}  // namespace
}  // namespace oh
