/*
 * Checks build_file_tree, which turns manifest entries' relative paths into a tree below a root
 * directory node, and its two JSON writers: to_json on a built tree and file_tree_json straight
 * from the manifest, which must give the same text. Directory nodes get paths built from the root
 * and their components, while file nodes keep the entry's own path. The cases fix how paths split,
 * how siblings sort, and that very deep paths need no recursion.
 */
#include "core/integrity/file_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace oh {
namespace {

// Every entry carries a 64-character hash and a size, so a leaf's JSON has non-null values to
// compare.
FileEntry entry(std::string path, std::string relative_path, uint64_t size = 1) {
    FileEntry e;
    e.path = std::move(path);
    e.relative_path = std::move(relative_path);
    e.hash = std::string(64, 'a');
    e.size = size;
    return e;
}

// The "P:" prefix shows in a flattened line that a file node's path came from its entry, while
// directories get root-built paths such as "R/a".
FileEntry relative(const std::string& relative_path) {
    return entry("P:" + relative_path, relative_path);
}

// The nodes in the order the JSON writes them: "path|name|d or f", each
// directory followed by its children.
std::vector<std::string> flatten(const FileTreeNode& root) {
    std::vector<std::string> out;
    std::vector<const FileTreeNode*> pending{&root};
    while (!pending.empty()) {
        const FileTreeNode* node = pending.back();
        pending.pop_back();
        out.push_back(node->path + "|" + node->name + "|" + (node->is_dir ? "d" : "f"));
        // Children go on the stack in reverse so the first child is popped first, keeping sibling
        // order in the output.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
    }
    return out;
}

std::vector<std::string> names_below_root(const std::vector<std::string>& relative_paths) {
    std::vector<FileEntry> manifest;
    for (const auto& r : relative_paths) manifest.push_back(relative(r));
    FileTreeNode tree = build_file_tree("R", manifest);
    std::vector<std::string> names;
    for (const auto& child : tree.children) names.push_back(child.name);
    return names;
}

// Docs and src are directories, so they precede Alpha.txt and notes.txt; Docs precedes src since
// "docs" < "src" after lowering, and inside src the directory lib precedes the file main.c.
TEST(FileTree, WorkedExampleKeepsTheWalkPathsOfFilesAndSlashesForDirectories) {
    std::vector<FileEntry> manifest = {
        entry("/data/notes.txt", "notes.txt"),           entry("/data/src/main.c", "src/main.c"),
        entry("/data/Docs/readme.md", "Docs/readme.md"), entry("/data/src/lib/util.c", "src/lib/util.c"),
        entry("/data/Alpha.txt", "Alpha.txt"),
    };
    FileTreeNode tree = build_file_tree("/data", manifest);
    EXPECT_EQ(flatten(tree), (std::vector<std::string>{
                                 "/data|/data|d",
                                 "/data/Docs|Docs|d",
                                 "/data/Docs/readme.md|readme.md|f",
                                 "/data/src|src|d",
                                 "/data/src/lib|lib|d",
                                 "/data/src/lib/util.c|util.c|f",
                                 "/data/src/main.c|main.c|f",
                                 "/data/Alpha.txt|Alpha.txt|f",
                                 "/data/notes.txt|notes.txt|f",
                             }));
}

struct SplitCase {
    std::string relative_path;
    std::vector<std::string> nodes;  // flattened, below the root "R"
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.relative_path);
}

class FileTreeSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FileTreeSplit, EverySeparatorEndsAComponentEvenAnEmptyOne) {
    const SplitCase& c = GetParam();
    FileTreeNode tree = build_file_tree("R", {relative(c.relative_path)});
    std::vector<std::string> nodes = flatten(tree);
    // Drops the root line "R|R|d", which every case shares.
    nodes.erase(nodes.begin());
    EXPECT_EQ(nodes, c.nodes);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileTreeSplit,
    ::testing::Values(SplitCase{"a//b.txt", {"R/a|a|d", "R/a/||d", "P:a//b.txt|b.txt|f"}},
                      // A backslash is part of a Linux name, never a separator.
                      SplitCase{"x\\y", {"P:x\\y|x\\y|f"}},
                      SplitCase{"a/b\\c", {"R/a|a|d", "P:a/b\\c|b\\c|f"}},
                      SplitCase{"", {"P:||f"}},  // a protected path that is a file
                      SplitCase{"/other/x", {"R/||d", "R//other|other|d", "P:/other/x|x|f"}},
                      SplitCase{"a/", {"R/a|a|d", "P:a/||f"}}));

TEST(FileTree, SortsDirectoriesFirstThenByLowerCasedName) {
    // zeta holds x, so it is a directory and comes before the file alpha despite its letters.
    EXPECT_EQ(names_below_root({"alpha", "zeta/x"}), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(names_below_root({"B.txt", "a.txt", "c.txt"}),
              (std::vector<std::string>{"a.txt", "B.txt", "c.txt"}));
    EXPECT_EQ(names_below_root({"abc", "ab"}), (std::vector<std::string>{"ab", "abc"}));
    // Non-ASCII capitals sort by their lower-case form, after every ASCII letter.
    EXPECT_EQ(names_below_root({"\xC3\x89"
                                "clair",
                                "zebra", "Apple"}),
              (std::vector<std::string>{"Apple", "zebra",
                                        "\xC3\x89"
                                        "clair"}));
    // Full mapping: a final capital sigma lowers to the final form U+03C2, which
    // sorts before U+03C3 ("ΑΣ" after "ΑΣΑ" only if sigma were lowered plainly).
    EXPECT_EQ(names_below_root({"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\x91\xCE\xA3"}),
              (std::vector<std::string>{"\xCE\x91\xCE\xA3", "\xCE\x91\xCE\xA3\xCE\x91"}));
    // The input "ασ" keeps medial σ (CF 83) while "ΑΣ" lowers to "ας" with final ς (CF 82), so
    // "ΑΣ" sorts first.
    EXPECT_EQ(names_below_root({"\xCE\xB1\xCF\x83", "\xCE\x91\xCE\xA3"}),
              (std::vector<std::string>{"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x83"}));
}

TEST(FileTree, NamesEqualButForCaseStayApartInManifestOrder) {
    FileTreeNode tree =
        build_file_tree("R", {relative("docs/b"), relative("Docs/a"), relative("x"), relative("x")});
    // Case-equal docs and Docs stay two directories and the repeated x stays two files; four
    // children show nothing was merged, and each pair keeps manifest order.
    ASSERT_EQ(tree.children.size(), 4u);
    EXPECT_EQ(tree.children[0].name, "docs");
    EXPECT_EQ(tree.children[1].name, "Docs");
    EXPECT_EQ(tree.children[2].name, "x");
    EXPECT_EQ(tree.children[3].name, "x");
    // A file of the same name does not take a directory's place.
    FileTreeNode mixed = build_file_tree("R", {relative("a"), relative("a/b")});
    // File a and directory a stay separate siblings; the directory comes first and is flattened
    // with its child before the file.
    EXPECT_EQ(flatten(mixed), (std::vector<std::string>{"R|R|d", "R/a|a|d", "P:a/b|b|f", "P:a|a|f"}));
}

TEST(FileTree, JsonOfAnEmptyManifestAndOfALeaf) {
    // A root node's name is its whole path text, with null size, hash and status; the backslash
    // and quotes are escaped in both fields.
    EXPECT_EQ(
        build_file_tree("C:\\D \"q\"", {}).to_json(),
        R"({"path":"C:\\D \"q\"","name":"C:\\D \"q\"","is_dir":true,"size":null,"hash":null,"status":null,"children":[]})");
    FileTreeNode tree = build_file_tree("/d", {entry("/d/f", "f", 42)});
    EXPECT_EQ(tree.to_json(),
              R"({"path":"/d","name":"/d","is_dir":true,"size":null,"hash":null,"status":null,"children":[)"
              R"({"path":"/d/f","name":"f","is_dir":false,"size":42,"hash":")" +
                  std::string(64, 'a') + R"(","status":"unknown","children":[]}]})");
}

TEST(FileTree, JsonWrittenStraightFromTheManifestIsTheTreesJson) {
    std::vector<FileEntry> manifest;
    for (const char* path : {"notes.txt", "src/main.c", "Docs/readme.md", "src/lib/util.c", "docs/x", "a",
                             "a/b", "a//b", "", "x\\y",
                             "\xC3\x89"
                             "clair",
                             "eclair", "src/main.c", "/abs/olute"})
        manifest.push_back(relative(path));
    // Index 3 is src/lib/util.c and index 5 is a; with duplicates, case-equal names, an empty path
    // and an absolute path, the streaming writer must match every split and sort rule.
    manifest[3].status = FileStatus::Modified;
    manifest[5].size = 0;
    for (const char* root : {"R", "/d/", "C:\\D \"q\""}) {
        EXPECT_EQ(file_tree_json(root, manifest), build_file_tree(root, manifest).to_json()) << root;
        EXPECT_EQ(file_tree_json(root, {}), build_file_tree(root, {}).to_json()) << root;
    }
}

TEST(FileTree, CompareTreeNodesAgreesWithTheSort) {
    FileTreeNode dir, file_a, file_b;
    dir.is_dir = true;
    dir.name = "zeta";
    file_a.name = "B";
    file_b.name = "a";
    EXPECT_TRUE(compare_tree_nodes(dir, file_a));
    EXPECT_FALSE(compare_tree_nodes(file_a, dir));
    EXPECT_TRUE(compare_tree_nodes(file_b, file_a));
    EXPECT_FALSE(compare_tree_nodes(file_a, file_a));
}

// A hand-edited manifest can hold a relative path of any depth; building,
// writing and dropping its tree must not recurse once per level. The work runs
// on a thread with a small stack, where recursion this deep would overflow.
TEST(FileTree, DeepRelativePathNeedsNoRecursion) {
    struct Work {
        size_t depth = 5000;
        std::string json;
    } work;
    // A lambda without captures converts to the function pointer pthread_create needs, so the
    // depth and the result travel through the void* argument.
    auto run = [](void* argument) -> void* {
        Work& w = *static_cast<Work*>(argument);
        std::string deep;
        for (size_t i = 0; i < w.depth; ++i) deep += "d/";
        deep += "f";
        FileTreeNode tree = build_file_tree("R", {relative(deep)});
        w.json = tree.to_json();
        // Marking a mismatch this way makes the ends_with check below fail.
        if (file_tree_json("R", {relative(deep)}) != w.json) w.json = "differs";
        return nullptr;
    };
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);

    std::string closing = "\"status\":\"unknown\",\"children\":[]}";
    // One "]}" closes each directory: 5000 "d" levels plus the root, hence depth + 1.
    for (size_t i = 0; i <= work.depth; ++i) closing += "]}";
    EXPECT_TRUE(work.json.ends_with(closing));
    EXPECT_TRUE(work.json.starts_with(R"({"path":"R","name":"R","is_dir":true,)"));
}

}  // namespace
}  // namespace oh
