// One process per data directory. Two instances that both load the state and
// then save it each overwrite the other's changes, and the event chain keeps
// only the last writer's appends while still verifying. So the program holds an
// exclusive lock on the data directory for as long as it runs: flock(2) on the
// directory's own descriptor, which adds no file to it and is dropped by the
// system however the process ends.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/io/file_descriptor.h"

namespace oh {

inline constexpr std::string_view kDataDirectoryInUse =
    "Data directory is in use by another running instance: ";

class DataFolderLock {
public:
    // The lock on the existing folder `data_dir`; never waits. Storage
    // kDataDirectoryInUse followed by the folder when another process holds
    // it, Io for any other failure. Where the file system cannot lock a folder
    // (some network file systems) a line on standard error says so and the
    // lock holds nothing.
    static Result<DataFolderLock> acquire(const std::filesystem::path& data_dir);

private:
    explicit DataFolderLock(FileDescriptor folder) : folder_(std::move(folder)) {}

    FileDescriptor folder_;
};

}  // namespace oh
