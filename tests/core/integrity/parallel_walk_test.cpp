// A walk that hashes on many threads must be indistinguishable from one that
// hashes each file in turn: the same entries, lines, manifest bytes and scan
// results, on trees holding every kind of entry the walk treats specially.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/integrity/ordered_pool.h"
#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::TempTree;

// Enough files that many are in flight at once, between the special ones.
void fill(const TempTree& tree) {
    // Six folders of 150 files each, 900 in all. Sizes follow f * 37 % 3000, so f = 81 gives 2997
    // bytes and every ordinary file stays below the 8192 set by config_with_limit. Each folder
    // uses its own fill letter, so files of the same number differ between folders.
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 150; ++f) {
            const std::string name = "dir" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
            tree.write(name, std::string(static_cast<size_t>(f * 37 % 3000), static_cast<char>('a' + d)));
        }
    }
    // Both this 5000-byte file and the 4096-byte one below lie under the max_file_size of 8192
    // that config_with_limit sets.
    tree.write("big/over_the_limit.bin", std::string(5000, 'x'));
    tree.write("big/at_the_limit.bin", std::string(4096, 'y'));
    tree.write("big/large.bin", std::string(3 << 20, 'z'));  // hashed while later files go on
    // node_modules at two depths and a .log file three levels down meet the exclusion patterns
    // that config_with_limit passes to ScanConfig::standard.
    tree.write("deep/a/node_modules/skipped.js", "s");
    tree.write("deep/a/b/kept.txt", "k");
    tree.write("deep/a/b/c/trace.log", "excluded by suffix");
    tree.write("deep/a/b/c/d/node_modules/e/skipped.txt", "s");
    // Mode 0 takes every permission away, so a walk run without root privileges meets a file it
    // cannot open, among the many readable ones.
    tree.write("unreadable/secret.txt", "hidden");
    chmod(tree.path("unreadable/secret.txt").c_str(), 0);
    // Two names that differ only in one non-ASCII byte, so every thread count must order names
    // byte for byte in the same way.
    tree.write("names/a\xff.txt", "first");
    tree.write("names/a\xfe.txt", "second");
    // Were a walk to open this FIFO, it would block with no writer, which is the hang that
    // alarm(120) in the first test cuts short.
    mkfifo(tree.path("dir2/pipe").c_str(), 0644);
    // Links to a file, to a folder and to a missing target; with follow_symlinks both off and on,
    // every thread count must treat them like the one-thread walk does.
    symlink(tree.path("dir0/f1.txt").c_str(), tree.path("dir3/file_link").c_str());
    symlink(tree.path("deep").c_str(), tree.path("dir4/dir_link").c_str());
    symlink(tree.path("nowhere").c_str(), tree.path("dir5/dangling").c_str());
    symlink(tree.path(".").c_str(),
            tree.path("deep/a/loop").c_str());  // a walk error when links are followed
}

// Everything a walk shows to its caller: the entry list or its error, the reported lines in the
// order they came, and the pretty JSON of the entries. Entries starts out holding an empty list.
struct Observed {
    Result<std::vector<FileEntry>> entries{std::vector<FileEntry>{}};
    std::vector<std::string> lines;
    std::string manifest;
};

// config is taken by value, so setting hash_threads leaves the caller's copy alone. The lines
// callback appends, so the comparisons also check the order of the lines, and manifest stays empty
// when the walk failed.
Observed walk_with(ScanConfig config, unsigned threads, const std::string& root) {
    config.hash_threads = threads;
    Observed observed;
    observed.entries =
        walk_files(config, root, [&](std::string_view line) { observed.lines.emplace_back(line); });
    if (observed.entries) observed.manifest = FileEntry::list_to_json_pretty(*observed.entries);
    return observed;
}

// Only the exclusions, the size limit of 8192 and the link mode are fixed here; hash_threads is
// set per walk by walk_with.
ScanConfig config_with_limit(bool follow_links) {
    ScanConfig config = ScanConfig::standard({"*.log", "node_modules"});
    config.max_file_size = 4096 * 2;
    config.follow_symlinks = follow_links;
    return config;
}

// Each of the thread counts 2, 3, 8 and 0 runs three times per link mode, because the order in
// which threads finish differs from run to run. The value 0 is handed to hash_threads as it
// stands.
TEST(ParallelWalk, EveryThreadCountGivesTheOneThreadWalk) {
    TempTree tree;
    fill(tree);
    // SIGALRM ends the process by default; alarm(0) at the end of the test cancels the pending
    // signal.
    alarm(120);  // a walk that blocks on the FIFO ends the test program instead of hanging it
    for (bool follow_links : {false, true}) {
        const ScanConfig config = config_with_limit(follow_links);
        const Observed reference = walk_with(config, 1, tree.root());
        ASSERT_TRUE(reference.entries.has_value());
        // fill makes 900 ordinary files, so at least one entry beyond them shows that the special
        // entries were walked too.
        ASSERT_GT(reference.entries->size(), 900u);
        EXPECT_FALSE(reference.lines.empty());
        for (unsigned threads : {2u, 3u, 8u, 0u}) {
            for (int run = 0; run < 3; ++run) {
                const Observed parallel = walk_with(config, threads, tree.root());
                ASSERT_TRUE(parallel.entries.has_value());
                EXPECT_EQ(*parallel.entries, *reference.entries) << threads << " threads";
                EXPECT_EQ(parallel.lines, reference.lines) << threads << " threads";
                EXPECT_EQ(parallel.manifest, reference.manifest) << threads << " threads";
            }
        }
    }
    alarm(0);
}

// The same tree is scanned with 1 and with 8 hash threads against one baseline; only the thread
// count differs between the two configs.
TEST(ParallelWalk, ScanResultsMatchTheOneThreadScan) {
    TempTree tree;
    fill(tree);
    // Only the id and the root path of this ProtectedPath matter to these scans.
    ProtectedPath directory{"id", tree.root(), {}, {}, 0, IntegrityStatus::Unknown, {}};
    ScanConfig one = config_with_limit(false);
    one.hash_threads = 1;
    ScanConfig many = one;
    many.hash_threads = 8;
    const auto quiet = [](std::string_view) {};
    auto baseline = scan_protected_path(one, directory, nullptr, quiet);
    ASSERT_TRUE(baseline.has_value());
    // Changes of every kind against the baseline.
    tree.write("dir1/f3.txt", "changed");
    tree.write("dir5/new.txt", "new");
    std::filesystem::remove(tree.path("dir0/f7.txt"));
    tree.write("names/a\xff.txt", "second");
    tree.write("names/a\xfe.txt", "first");
    auto expected = scan_protected_path(one, directory, &baseline->entries, quiet);
    auto actual = scan_protected_path(many, directory, &baseline->entries, quiet);
    ASSERT_TRUE(expected.has_value() && actual.has_value());
    // The duration differs from run to run, so it is copied over before the two whole results are
    // compared.
    actual->result.scan_duration_ms = expected->result.scan_duration_ms;
    EXPECT_EQ(actual->result, expected->result);
    EXPECT_EQ(actual->entries, expected->entries);
    EXPECT_EQ(expected->result.modified_files, 3u);
    EXPECT_EQ(expected->result.new_files, 1u);
    EXPECT_EQ(expected->result.deleted_files, 1u);
}

// A false second argument to add makes the item come back unchanged, as with every multiple of 11
// here; the others come back doubled. For example, 22 comes back as 22 and 23 as 46. Multiples of
// 7 sleep 200 - item % 200 microseconds, so item 7 sleeps 193 and item 14 sleeps 186.
TEST(OrderedPool, HandsItemsBackInOrderWhateverTheirWorkTakes) {
    for (unsigned threads : {0u, 1u, 4u}) {
        std::vector<int> taken;
        {
            OrderedPool<int> pool(
                threads, 16,
                [](int& item) {
                    // Early items are the slow ones, so later ones finish first.
                    if (item % 7 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200 - item % 200));
                    item *= 2;
                },
                [&](int& item) { taken.push_back(item); });
            for (int i = 0; i < 500; ++i) pool.add(i, i % 11 != 0);
            // finish is called inside the block, and taken is checked only after the pool has been
            // destroyed.
            pool.finish();
        }
        ASSERT_EQ(taken.size(), 500u);
        for (int i = 0; i < 500; ++i) EXPECT_EQ(taken[i], i % 11 != 0 ? 2 * i : i) << threads << " threads";
    }
}

// Item 20 throws on a worker. The error has to come out of add or finish only once items 0 to 19
// have been handed back, and no later item may follow it.
TEST(OrderedPool, WorkThatThrowsIsRethrownInItsTurn) {
    for (unsigned threads : {0u, 4u}) {
        std::vector<int> taken;
        OrderedPool<int> pool(
            threads, 8,
            [](int& item) {
                if (item == 20) throw std::runtime_error("item 20");
            },
            [&](int& item) { taken.push_back(item); });
        bool thrown = false;
        try {
            for (int i = 0; i < 100; ++i) pool.add(i, true);
            pool.finish();
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "item 20";
        }
        EXPECT_TRUE(thrown) << threads << " threads";
        // ASSERT_GE stops the test before the loop below would index taken past its end.
        ASSERT_GE(taken.size(), 20u);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(taken[i], i);
        EXPECT_TRUE(taken.size() == 20u) << "nothing after the failed item is taken back";
    }
}

}  // namespace
}  // namespace oh
