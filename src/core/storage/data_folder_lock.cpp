#include "core/storage/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/io/os_path.h"

namespace oh {

Result<DataFolderLock> DataFolderLock::acquire(const std::filesystem::path& data_dir) {
    auto name = os_path(data_dir);
    if (!name) return fail(name.error());
    // Close-on-exec, so that a program started from here does not keep it.
    FileDescriptor folder(::open(*name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open()) return fail(AppError::from_errno(errno));
    while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return fail(AppError::storage(std::string(kDataDirectoryInUse) + data_dir.string()));
        return fail(AppError::from_errno(errno));
    }
    return DataFolderLock(std::move(folder));
}

}  // namespace oh
