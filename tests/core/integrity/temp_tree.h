// A throw-away directory under the system temp folder for tests that need real
// files. Its name holds nothing that the default exclusion patterns match.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace oh::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ohtree_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempTree() {
        // By name from open directories: some trees are deeper than any path
        // the system takes whole.
        const int root = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root >= 0) {
            remove_contents(root);
            close(root);
        }
        rmdir(root_.c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    // Writes a file (and its missing parent folders); gives its full path.
    std::string write(const std::string& relative, const std::string& content) const {
        std::string full = path(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw std::runtime_error("cannot write " + full);
        return full;
    }

    std::string make_directory(const std::string& relative) const {
        std::string full = path(relative);
        std::filesystem::create_directories(full);
        return full;
    }

private:
    // Tests take permissions away; they are given back so everything can go.
    static void remove_contents(int directory) {
        std::vector<std::string> names;
        if (DIR* listing = fdopendir(dup(directory))) {
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(listing);
        }
        for (const std::string& name : names) {
            struct stat info {};
            if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
                fchmodat(directory, name.c_str(), 0700, 0);
                const int below =
                    openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (below >= 0) {
                    remove_contents(below);
                    close(below);
                }
                unlinkat(directory, name.c_str(), AT_REMOVEDIR);
            } else {
                unlinkat(directory, name.c_str(), 0);
            }
        }
    }

    std::string root_;
};

}  // namespace oh::testing
