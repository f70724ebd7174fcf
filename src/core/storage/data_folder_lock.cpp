#include "core/storage/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>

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
        if (errno == EWOULDBLOCK)
            return fail(AppError::storage(std::string(kDataDirectoryInUse) + data_dir.string()));
        // Some network file systems cannot lock a folder at all. Refusing every
        // start there would be worse than the fault the lock guards against.
        if (errno == ENOLCK || errno == EBADF || errno == EOPNOTSUPP || errno == EINVAL) {
            std::fprintf(stderr, "Data directory cannot be locked: %s\n",
                         AppError::os_error_text(errno).c_str());
            return DataFolderLock(FileDescriptor());
        }
        return fail(AppError::from_errno(errno));
    }
    return DataFolderLock(std::move(folder));
}

}  // namespace oh
