// The folder view of a manifest: a tree of directory and file nodes made from
// the entries' relative paths (split at "/", the only separator of this
// platform: a "\" belongs to the name), nothing read from
// disk. In every directory the subdirectories come first, then the files, each
// group in case-insensitive name order (full Unicode lower-casing), names that
// differ only in case in manifest order.
//
// Building, sorting, writing and destroying a tree need no recursion, so a
// manifest with absurdly deep relative paths cannot exhaust the stack, and a
// directory's subdirectory is found without searching its other children.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace oh {

struct FileTreeNode {
    std::string path;  // a directory's joins its parent's with "/"; a file's is the entry's path
    std::string name;
    bool is_dir = false;
    std::optional<uint64_t> size;        // files only
    std::optional<std::string> hash;     // files only
    std::optional<FileStatus> status;    // files only
    std::vector<FileTreeNode> children;  // directories only, sorted

    FileTreeNode() = default;
    FileTreeNode(FileTreeNode&&) noexcept = default;
    FileTreeNode& operator=(FileTreeNode&&) noexcept = default;
    // Deep copies are never needed and would recurse.
    FileTreeNode(const FileTreeNode&) = delete;
    FileTreeNode& operator=(const FileTreeNode&) = delete;
    ~FileTreeNode();

    // Compact JSON: path, name, is_dir, size, hash, status, children.
    std::string to_json() const;
};

// The sorted tree of a manifest below a root node standing for `root_path`.
FileTreeNode build_file_tree(std::string_view root_path, const std::vector<FileEntry>& manifest);

// The same tree's compact JSON, written straight from the manifest: what
// build_file_tree(...).to_json() gives, without a node for every entry.
std::string file_tree_json(std::string_view root_path, const std::vector<FileEntry>& manifest);

// Sorts the children of `node` and of every directory below it (a stable sort).
void sort_tree(FileTreeNode& node);

// Whether `a` sorts before `b`: directories before files, then by the lower-cased
// names compared as UTF-8 bytes.
bool compare_tree_nodes(const FileTreeNode& a, const FileTreeNode& b);

}  // namespace oh
