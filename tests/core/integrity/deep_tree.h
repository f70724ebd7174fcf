// Trees deeper than any path the system takes whole (PATH_MAX, 4096 bytes), built
// and changed by name from open directories, as nothing else can reach them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace oh::testing {

inline void write_at(int directory, const std::string& name, std::string_view content) {
    const int file = openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written =
        file >= 0 && write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (file >= 0) close(file);
    if (!written) throw std::runtime_error("cannot write " + name);
}

// Writes `content` to the file `relative` ("/" between names, every folder on
// the way existing) below `root`, creating or replacing it.
inline void write_below(const std::string& root, std::string_view relative, std::string_view content) {
    int directory = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t slash; directory >= 0 && (slash = relative.find('/')) != std::string_view::npos;) {
        const std::string name(relative.substr(0, slash));
        const int below = openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(directory);
        directory = below;
        relative.remove_prefix(slash + 1);
    }
    if (directory < 0) throw std::runtime_error("cannot reach the folder of " + std::string(relative));
    write_at(directory, std::string(relative), content);
    close(directory);
}

struct DeepTree {
    std::string bottom_file;  // relative to the root
    size_t files = 0;
};

// A folder name of `size` characters that a folder holding it and the files
// "first" and "last" lists before one of the files, so that a walk comes back
// to each level of a deep tree for a file. The file system lists the same
// names in the same order in every folder, which `scratch` (an empty folder,
// left empty) tells.
inline std::string name_listed_before_a_file(const std::string& scratch, size_t size) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string name(size, letter);
        const int directory = open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        write_at(directory, "first", "");
        mkdirat(directory, name.c_str(), 0755);
        write_at(directory, "last", "");
        std::string listed_last;
        if (DIR* listing = fdopendir(dup(directory))) {
            while (const dirent* entry = readdir(listing))
                if (entry->d_name[0] != '.') listed_last = entry->d_name;
            closedir(listing);
        }
        unlinkat(directory, "first", 0);
        unlinkat(directory, "last", 0);
        unlinkat(directory, name.c_str(), AT_REMOVEDIR);
        close(directory);
        if (listed_last != name) return name;
    }
    throw std::runtime_error("every name is listed after the files");
}

// `levels` folders named `name`, one inside the other below `root`; each level
// holds the files "first" and "last", and the deepest one "bottom.txt".
inline DeepTree make_deep_tree(const std::string& root, size_t levels, const std::string& name) {
    DeepTree tree;
    int directory = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t level = 0; directory >= 0 && level < levels; ++level) {
        write_at(directory, "first", "first at " + std::to_string(level));
        const int below = mkdirat(directory, name.c_str(), 0755) == 0
                              ? openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : -1;
        write_at(directory, "last", "last at " + std::to_string(level));
        tree.files += 2;
        close(directory);
        directory = below;
        tree.bottom_file += name + "/";
    }
    if (directory < 0) throw std::runtime_error("cannot build the deep tree");
    tree.bottom_file += "bottom.txt";
    write_at(directory, "bottom.txt", "bottom");
    close(directory);
    ++tree.files;
    return tree;
}

}  // namespace oh::testing
