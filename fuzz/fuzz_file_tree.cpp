// The folder tree on arbitrary manifests: a manifest file's text when it reads
// as one, otherwise one relative path per line of the input (so deep, empty and
// odd path components are reached without the JSON in the way). Every entry
// becomes exactly one file node, every directory's children are in order, and
// the written tree is well-formed JSON at any depth.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/integrity/file_tree.h"
#include "core/json/reader.h"
#include "core/records.h"
#include "core/text/utf8.h"
#include "fuzz_support.h"

namespace {

using namespace oh;

std::vector<FileEntry> entries_from(std::string_view text) {
    if (auto manifest = FileEntry::list_from_json(text)) return std::move(*manifest);
    std::vector<FileEntry> entries;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        FileEntry& entry = entries.emplace_back();
        // Paths reach a manifest as UTF-8 only: the walk converts names lossily.
        entry.relative_path = utf8::to_valid_lossy(text.substr(start, end - start));
        entry.path = "/root/" + entry.relative_path;
        entry.size = entries.size();
        start = end + 1;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<FileEntry> entries = entries_from(text);
    FileTreeNode root = build_file_tree("/root", entries);

    size_t files = 0;
    std::vector<const FileTreeNode*> pending{&root};
    while (!pending.empty()) {
        const FileTreeNode* node = pending.back();
        pending.pop_back();
        if (!node->is_dir) {
            ++files;
            fuzz::require(node->children.empty(), "a file node with children");
            fuzz::require(node->size.has_value() && node->hash.has_value(), "a file node without its entry");
            continue;
        }
        fuzz::require(!node->size && !node->hash && !node->status, "a directory node with file members");
        for (size_t i = 0; i < node->children.size(); ++i) {
            if (i > 0)
                fuzz::require(!compare_tree_nodes(node->children[i], node->children[i - 1]),
                              "children out of order", node->path);
            pending.push_back(&node->children[i]);
        }
    }
    fuzz::require(files == entries.size(), "entries and file nodes differ in number");

    const std::string written = root.to_json();
    json::JsonReader reader(written);
    auto valid = reader.ignore_value();
    if (valid) valid = reader.end_of_text();
    fuzz::require(valid.has_value(), "the tree's JSON is not well-formed", written.substr(0, 512));
    return 0;
}
