// The tree a rescan runs against in the scan tests, and the changes made to it
// between the walk that gives the manifest and the rescan: entries replaced in
// place, inserted, removed, and all of those mixed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/integrity/temp_tree.h"

namespace oh::testing {

inline void write_rescan_tree(const TempTree& tree) {
    tree.write("a.txt", "alpha");
    tree.write("sub/b.txt", "beta");
    tree.write("sub/c.txt", "gamma");
    tree.write("sub/deeper/d.txt", "delta");
}

using TreeChange = std::pair<std::string, std::function<void(const TempTree&)>>;

inline std::vector<TreeChange> rescan_changes() {
    return {
        {"unchanged", [](const TempTree&) {}},
        {"one modified", [](const TempTree& t) { t.write("sub/b.txt", "BETA"); }},
        {"two modified",
         [](const TempTree& t) {
             t.write("a.txt", "ALPHA");
             t.write("sub/c.txt", "GAMMA");
         }},
        {"one added", [](const TempTree& t) { t.write("sub/aa.txt", "new"); }},
        {"one deleted", [](const TempTree& t) { std::filesystem::remove(t.path("sub/b.txt")); }},
        {"modified and added",
         [](const TempTree& t) {
             t.write("a.txt", "ALPHA");
             t.write("z.txt", "new");
         }},
        {"all gone", [](const TempTree& t) { std::filesystem::remove_all(t.path("sub")); }},
    };
}

}  // namespace oh::testing
