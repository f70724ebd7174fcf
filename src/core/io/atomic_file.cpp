#include "core/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/io/os_path.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

// Closes the descriptor on every way out unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now so that a failing close (which can report a lost write) is seen.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

// A name no other writer in this or another process picks at the same moment;
// O_EXCL settles the rare collision.
std::string temporary_name(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now.tv_nsec);
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(AppError::from_errno(errno));
    FileDescriptor folder_fd(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they allow.
    if (::fsync(folder_fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        return fail(AppError::from_errno(errno));
    }
    return {};
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    return write_file_atomic_streamed(path, [bytes](const ContentSink& sink) { return sink(bytes); }, mode);
}

Result<void> write_file_atomic_streamed(const std::filesystem::path& path,
                                        const std::function<Result<void>(const ContentSink&)>& produce,
                                        mode_t mode) {
    auto target = os_path(path);
    if (!target) return fail(target.error());
    const std::filesystem::path folder = path.parent_path();

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / temporary_name(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(AppError::from_errno(errno));

    FileDescriptor file(fd);
    const auto discard = [&](AppError error) {
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    if (auto written = produce([&file](std::string_view piece) { return write_all(file.get(), piece); });
        !written)
        return discard(written.error());
    if (::fsync(file.get()) != 0) return discard(AppError::from_errno(errno));
    if (file.close() != 0) return discard(AppError::from_errno(errno));
    if (::rename(temporary.c_str(), *target) != 0) return discard(AppError::from_errno(errno));
    return sync_folder(folder);
}

Result<std::string> read_file(const std::filesystem::path& path) {
    auto name = os_path(path);
    if (!name) return fail(name.error());
    const int fd = ::open(*name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(AppError::from_errno(errno));
    FileDescriptor file(fd);

    std::string content;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        content.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65'536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        if (count == 0) break;
        content.append(buffer, static_cast<size_t>(count));
    }
    return content;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    auto content = read_file(path);
    if (content && !utf8::is_valid(*content)) return fail(AppError::io("stream did not contain valid UTF-8"));
    return content;
}

}  // namespace oh
