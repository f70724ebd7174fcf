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
    if (U_FAILURE(status)) map.reset();
    return map;
}

// The full Unicode lower-case form of a UTF-8 text. Without a case map (ICU
// could not allocate one) the text is compared as it is.
std::string lower_case(UCaseMap* map, std::string_view text) {
    if (map == nullptr || text.empty()) return std::string(text);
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

// A node being built: its children by index, and the first directory child of
// each name, so that a long run of files never has to be searched.
struct DraftNode {
    FileTreeNode node;
    std::vector<size_t> children;
    std::unique_ptr<std::unordered_map<std::string, size_t>>
        first_directory;  // made with the first subdirectory
};

class TreeDraft {
public:
    TreeDraft(std::string_view root_path, size_t entry_count) {
        drafts_.reserve(entry_count + 1);
        DraftNode root;
        root.node.path = std::string(root_path);
        root.node.name = std::string(root_path);
        root.node.is_dir = true;
        drafts_.push_back(std::move(root));
    }

    void insert(const FileEntry& entry) {
        const std::string_view relative = entry.relative_path;
        size_t current = 0;
        size_t start = 0;
        // Every separator ends a component, so empty components count too.
        for (size_t i = 0; i < relative.size(); ++i) {
            if (!is_separator(relative[i])) continue;
            current = directory_child(current, relative.substr(start, i - start));
            start = i + 1;
        }
        DraftNode file;
        file.node.path = entry.path;
        file.node.name = std::string(relative.substr(start));
        file.node.size = entry.size;
        file.node.hash = entry.hash;
        file.node.status = entry.status;
        append_child(current, std::move(file));
    }

    // Children are always made after their parents, so going backwards every
    // child is complete when it moves into its parent.
    FileTreeNode finish() {
        for (size_t i = drafts_.size(); i-- > 0;) {
            DraftNode& draft = drafts_[i];
            draft.node.children.reserve(draft.children.size());
            for (size_t child : draft.children) draft.node.children.push_back(std::move(drafts_[child].node));
        }
        return std::move(drafts_.front().node);
    }

private:
    size_t directory_child(size_t parent, std::string_view name) {
        std::string key(name);
        if (const auto& index = drafts_[parent].first_directory) {
            if (auto found = index->find(key); found != index->end()) return found->second;
        }
        DraftNode directory;
        directory.node.path = drafts_[parent].node.path + "/" + key;
        directory.node.name = key;
        directory.node.is_dir = true;
        const size_t child = append_child(parent, std::move(directory));
        auto& index = drafts_[parent].first_directory;
        if (!index) index = std::make_unique<std::unordered_map<std::string, size_t>>();
        index->emplace(std::move(key), child);
        return child;
    }

    size_t append_child(size_t parent, DraftNode child) {
        const size_t index = drafts_.size();
        drafts_.push_back(std::move(child));
        drafts_[parent].children.push_back(index);
        return index;
    }

    std::vector<DraftNode> drafts_;
};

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

void write_node_head(json::JsonWriter& out, const FileTreeNode& node) {
    out.begin_object();
    out.key("path").string(node.path);
    out.key("name").string(node.name);
    out.key("is_dir").boolean(node.is_dir);
    out.key("size");
    node.size ? out.unsigned_integer(*node.size) : out.null();
    out.key("hash");
    node.hash ? out.string(*node.hash) : out.null();
    out.key("status");
    node.status ? out.string(json_name(*node.status)) : out.null();
    out.key("children").begin_array();
}

}  // namespace

FileTreeNode::~FileTreeNode() {
    // Take the subtree apart level by level instead of letting each child's
    // destructor recurse into its own children.
    if (children.empty()) return;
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
    open.emplace_back(this, 0);
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next < node->children.size()) {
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
    TreeDraft draft(root_path, manifest.size());
    for (const FileEntry& entry : manifest) draft.insert(entry);
    FileTreeNode root = draft.finish();
    sort_tree(root);
    return root;
}

void sort_tree(FileTreeNode& node) {
    CaseMap map = open_case_map();
    std::vector<FileTreeNode*> pending{&node};
    while (!pending.empty()) {
        FileTreeNode* current = pending.back();
        pending.pop_back();
        sort_children(map.get(), *current);
        for (FileTreeNode& child : current->children) {
            if (child.is_dir) pending.push_back(&child);
        }
    }
}

bool compare_tree_nodes(const FileTreeNode& a, const FileTreeNode& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    CaseMap map = open_case_map();
    return lower_case(map.get(), a.name) < lower_case(map.get(), b.name);
}

}  // namespace oh
