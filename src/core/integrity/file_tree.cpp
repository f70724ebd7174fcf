/*
 * Arranges a manifest into a tree by each entry's relative path, with every directory's children
 * ordered directories first, then by full Unicode lower-case name. TreeIndex splits the relative
 * paths on "/" into a vector of directories (index 0 the root) whose children are indexes into
 * that vector or into the manifest, with names viewed in place; it then sorts each directory once.
 * From the index, build_file_tree makes FileTreeNode objects and file_tree_json writes the same
 * JSON that FileTreeNode::to_json writes. Building, sorting, writing and destroying use explicit
 * stacks rather than recursion.
 */
#include "core/integrity/file_tree.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "core/json/writer.h"

namespace oh {
namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

CaseMap open_case_map() {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale: the language-neutral full mapping, final sigma included.
    CaseMap map(ucasemap_open("", 0, &status));
    // A null map makes lower_case return every name unchanged, so ordering falls back to plain
    // bytes.
    if (U_FAILURE(status)) map.reset();
    return map;
}

// The full Unicode lower-case form of a UTF-8 text. Without a case map (ICU
// could not allocate one) the text is compared as it is.
std::string lower_case(UCaseMap* map, std::string_view text) {
    if (map == nullptr || text.empty()) return std::string(text);
    // A lower-case form can be longer than its text; the first attempt has a few spare bytes, and
    // on overflow ICU reports the needed length, so the second attempt uses exactly that size. Any
    // other failure keeps the text as it is.
    std::string lower(text.size() + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucasemap_utf8ToLower(map, lower.data(), static_cast<int32_t>(lower.size()),
                                                    text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lower.assign(static_cast<size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(text);
        lower.resize(static_cast<size_t>(length));
        return lower;
    }
    return std::string(text);
}

// The platform's only separator: a backslash is an ordinary byte of a Linux name.
bool is_separator(char c) {
    return c == '/';
}

// The tree as indexes into the manifest: names are views into the entries'
// relative paths, so nothing of an entry is copied to build, sort or write it.
// A directory's subdirectory is found without searching its other children.
struct TreeChild {
    bool is_dir = false;
    size_t index = 0;  // into the directories, or into the manifest
    std::string_view name;
};

struct TreeDirectory {
    std::string path;
    std::vector<TreeChild> children;
    // Keys are views into the manifest's relative paths, so the manifest must outlive the index;
    // directories holding only files never get a map.
    std::unique_ptr<std::unordered_map<std::string_view, size_t>> first_directory;  // made with the first one
};

class TreeIndex {
public:
    // Every entry is inserted in manifest order before any sorting, and all directories are then
    // sorted with one shared case map.
    TreeIndex(std::string_view root_path, const std::vector<FileEntry>& manifest) : root_name_(root_path) {
        directories_.push_back(TreeDirectory{std::string(root_path), {}, nullptr});
        for (size_t i = 0; i < manifest.size(); ++i) insert(manifest[i].relative_path, i);
        CaseMap map = open_case_map();
        for (TreeDirectory& directory : directories_) sort(map.get(), directory.children);
    }

    const std::string& root_name() const { return root_name_; }
    const TreeDirectory& directory(size_t index) const { return directories_[index]; }

private:
    // Example: "a/b/c.txt" finds or creates "a" under the root and "b" under "a", then adds file
    // "c.txt" to "b"; a path without "/" is a file under the root, and one ending in "/" gives a
    // file with an empty name.
    void insert(std::string_view relative, size_t entry) {
        size_t current = 0;
        size_t start = 0;
        // Every separator ends a component, so empty components count too.
        for (size_t i = 0; i < relative.size(); ++i) {
            if (!is_separator(relative[i])) continue;
            current = directory_child(current, relative.substr(start, i - start));
            start = i + 1;
        }
        directories_[current].children.push_back(TreeChild{false, entry, relative.substr(start)});
    }

    size_t directory_child(size_t parent, std::string_view name) {
        if (const auto& index = directories_[parent].first_directory) {
            if (auto found = index->find(name); found != index->end()) return found->second;
        }
        const size_t child = directories_.size();
        // The new directory's path is its parent's path, "/" and its name.
        directories_.push_back(
            TreeDirectory{directories_[parent].path + "/" + std::string(name), {}, nullptr});
        // The parent is looked up again because push_back may have reallocated the directories and
        // invalidated any earlier reference.
        TreeDirectory& owner = directories_[parent];
        owner.children.push_back(TreeChild{true, child, name});
        if (!owner.first_directory)
            owner.first_directory = std::make_unique<std::unordered_map<std::string_view, size_t>>();
        owner.first_directory->emplace(name, child);
        return child;
    }

    static void sort(UCaseMap* map, std::vector<TreeChild>& children) {
        if (children.size() < 2) return;
        // Lower-case every name once rather than in every comparison.
        std::vector<std::pair<std::string, size_t>> keys;
        keys.reserve(children.size());
        for (size_t i = 0; i < children.size(); ++i) keys.emplace_back(lower_case(map, children[i].name), i);
        // stable_sort keeps manifest order among names with the same lower-case form, such as
        // "A.txt" and "a.txt"; lower-case keys compare byte-wise.
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            if (children[a.second].is_dir != children[b.second].is_dir) return children[a.second].is_dir;
            return a.first < b.first;
        });
        std::vector<TreeChild> sorted;
        sorted.reserve(children.size());
        for (const auto& key : keys) sorted.push_back(children[key.second]);
        children = std::move(sorted);
    }

    std::string root_name_;
    std::vector<TreeDirectory> directories_;
};

// Orders a built node's children as TreeIndex::sort does, moving the nodes into place instead of
// copying them.
void sort_children(UCaseMap* map, FileTreeNode& node) {
    std::vector<FileTreeNode>& children = node.children;
    if (children.size() < 2) return;
    // Lower-case every name once rather than in every comparison.
    std::vector<std::string> keys;
    keys.reserve(children.size());
    for (const FileTreeNode& child : children) keys.push_back(lower_case(map, child.name));
    std::vector<size_t> order(children.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (children[a].is_dir != children[b].is_dir) return children[a].is_dir;
        return keys[a] < keys[b];
    });
    std::vector<FileTreeNode> sorted;
    sorted.reserve(children.size());
    for (size_t index : order) sorted.push_back(std::move(children[index]));
    children = std::move(sorted);
}

// Everything of a node up to its children's opening bracket.
void write_node_head(json::JsonWriter& out, std::string_view path, std::string_view name, bool is_dir,
                     std::optional<uint64_t> size, const std::string* hash,
                     std::optional<FileStatus> status) {
    // Leaves the node's object and its children array open; the caller closes both with
    // end_array().end_object() after the children. An absent size, hash or status is written as
    // null, as for every directory.
    out.begin_object();
    out.key("path").string(path);
    out.key("name").string(name);
    out.key("is_dir").boolean(is_dir);
    out.key("size");
    size ? out.unsigned_integer(*size) : out.null();
    out.key("hash");
    hash ? out.string(*hash) : out.null();
    out.key("status");
    status ? out.string(json_name(*status)) : out.null();
    out.key("children").begin_array();
}

void write_node_head(json::JsonWriter& out, const FileTreeNode& node) {
    write_node_head(out, node.path, node.name, node.is_dir, node.size, node.hash ? &*node.hash : nullptr,
                    node.status);
}

// Turns the index into nodes, directories before their children.
FileTreeNode make_nodes(const TreeIndex& index, const std::vector<FileEntry>& manifest) {
    FileTreeNode root;
    root.path = index.directory(0).path;
    root.name = index.root_name();
    root.is_dir = true;
    std::vector<std::pair<FileTreeNode*, size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [node, directory_index] = pending.back();
        pending.pop_back();
        const TreeDirectory& directory = index.directory(directory_index);
        // Each node's children are sized once, before any pointer to them is taken, and never
        // resized again, so the pointers pushed on pending stay valid until that directory is
        // filled.
        node->children.resize(directory.children.size());
        for (size_t i = 0; i < directory.children.size(); ++i) {
            const TreeChild& child = directory.children[i];
            FileTreeNode& made = node->children[i];
            made.name = std::string(child.name);
            made.is_dir = child.is_dir;
            if (child.is_dir) {
                made.path = index.directory(child.index).path;
                pending.emplace_back(&made, child.index);
            } else {
                // Files take path, size, hash and status from their manifest entry; directories
                // only get the path built in the index.
                const FileEntry& entry = manifest[child.index];
                made.path = entry.path;
                made.size = entry.size;
                made.hash = entry.hash;
                made.status = entry.status;
            }
        }
    }
    return root;
}

}  // namespace

FileTreeNode::~FileTreeNode() {
    // Take the subtree apart level by level instead of letting each child's
    // destructor recurse into its own children.
    if (children.empty()) return;
    // Each popped node has its children moved onto pending and cleared, so when it is destroyed
    // its own destructor returns at once and the tree's depth never becomes the depth of the call
    // stack.
    std::vector<FileTreeNode> pending = std::move(children);
    while (!pending.empty()) {
        FileTreeNode node = std::move(pending.back());
        pending.pop_back();
        for (FileTreeNode& child : node.children) pending.push_back(std::move(child));
        node.children.clear();
    }
}

std::string FileTreeNode::to_json() const {
    json::JsonWriter out(json::Style::Compact);
    std::vector<std::pair<const FileTreeNode*, size_t>> open;
    write_node_head(out, *this);
    // Each stack entry is a node whose head is written and the index of its next child; once all
    // children are written, its array and object are closed.
    open.emplace_back(this, 0);
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next < node->children.size()) {
            // next is advanced before emplace_back, which may reallocate open and invalidate the
            // node and next references.
            const FileTreeNode& child = node->children[next++];
            write_node_head(out, child);
            open.emplace_back(&child, 0);
        } else {
            out.end_array().end_object();
            open.pop_back();
        }
    }
    return out.take();
}

FileTreeNode build_file_tree(std::string_view root_path, const std::vector<FileEntry>& manifest) {
    // The temporary index lives until make_nodes returns, and make_nodes copies every name and
    // path into the nodes, so the result refers to neither the index nor the manifest.
    return make_nodes(TreeIndex(root_path, manifest), manifest);
}

std::string file_tree_json(std::string_view root_path, const std::vector<FileEntry>& manifest) {
    const TreeIndex index(root_path, manifest);
    // About as much text as the entries' own strings, and a little more.
    json::JsonWriter out(json::Style::Compact, 256 + 200 * manifest.size());
    // Writes straight from the index without building nodes; the root has null size, hash and
    // status.
    write_node_head(out, index.directory(0).path, index.root_name(), true, std::nullopt, nullptr,
                    std::nullopt);
    std::vector<std::pair<size_t, size_t>> open{{0, 0}};  // directory, next child
    while (!open.empty()) {
        auto& [directory_index, next] = open.back();
        const TreeDirectory& directory = index.directory(directory_index);
        if (next == directory.children.size()) {
            out.end_array().end_object();
            open.pop_back();
            continue;
        }
        const TreeChild& child = directory.children[next++];
        if (child.is_dir) {
            write_node_head(out, index.directory(child.index).path, child.name, true, std::nullopt, nullptr,
                            std::nullopt);
            open.emplace_back(child.index, 0);
        } else {
            const FileEntry& entry = manifest[child.index];
            write_node_head(out, entry.path, child.name, false, entry.size, &entry.hash, entry.status);
            // A file's children array is closed at once, empty.
            out.end_array().end_object();
        }
    }
    return out.take();
}

void sort_tree(FileTreeNode& node) {
    CaseMap map = open_case_map();
    std::vector<FileTreeNode*> pending{&node};
    while (!pending.empty()) {
        FileTreeNode* current = pending.back();
        pending.pop_back();
        sort_children(map.get(), *current);
        for (FileTreeNode& child : current->children) {
            // Only directories are pushed, since files have no children to sort.
            if (child.is_dir) pending.push_back(&child);
        }
    }
}

// Gives the same order as the sorts above; it opens a case map of its own on each call and
// lower-cases both names every time.
bool compare_tree_nodes(const FileTreeNode& a, const FileTreeNode& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    CaseMap map = open_case_map();
    return lower_case(map.get(), a.name) < lower_case(map.get(), b.name);
}

}  // namespace oh
