// What a start that the program refuses must leave: exit status 101, nothing
// on standard output, the data folder exactly as it was.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host_process.h"

namespace oh::reliability {

// Every file below `folder` with its bytes; folders as "<dir>", FIFOs as "<fifo>".
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "<dir>" : entry.is_fifo() ? "<fifo>" : read_bytes(entry.path());
    }
    return files;
}

// Starts a host on the sandbox, expects the start refused as above and gives
// what it wrote to standard error.
inline std::string refused_start_errors(const Sandbox& sandbox) {
    const auto before = snapshot(sandbox.data_dir());
    HostProcess host(sandbox);
    std::string output, errors;
    EXPECT_EQ(host.finish(&output, &errors), 101);
    EXPECT_EQ(output, "");
    EXPECT_EQ(snapshot(sandbox.data_dir()), before) << "a refused start changed the data folder";
    return errors;
}

}  // namespace oh::reliability
