#include "core/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "core/io/os_path.h"
#include "core/io/regular_file.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

// A name no other writer in this or another process picks at the same moment;
// O_EXCL settles the rare collision.
std::string temporary_name(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now.tv_nsec);
}

bool is_decimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    FileDescriptor folder_fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_fd.is_open()) return fail(AppError::from_errno(errno));
    // Some file systems cannot sync a folder; the rename is then as durable as they allow.
    if (::fsync(folder_fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
        return fail(AppError::from_errno(errno));
    }
    return {};
}

}  // namespace

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    return write_file_atomic_streamed(
        path, [bytes](const ContentSink& sink) { return sink(bytes); }, mode);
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

bool is_temporary_file_name(std::string_view name) {
    // "." <target> ".tmp-" <pid> "-" <counter> "-" <nanoseconds>
    const size_t mark = name.rfind(kTemporaryMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return false;
    std::string_view numbers = name.substr(mark + kTemporaryMark.size());
    for (int part = 0; part < 2; ++part) {
        const size_t dash = numbers.find('-');
        if (dash == std::string_view::npos || !is_decimal(numbers.substr(0, dash))) return false;
        numbers.remove_prefix(dash + 1);
    }
    return is_decimal(numbers);
}

Result<void> remove_stale_temporary_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    // A folder that is not there (yet) holds nothing to remove; what else is in
    // its place is for the caller's own reading to report.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return {};
    if (error) return fail(AppError::from_errno(error.value()));
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return fail(AppError::from_errno(error.value()));
        if (!is_temporary_file_name(listing->path().filename().native())) continue;
        // Never follows a link, and leaves anything but a plain file alone.
        std::error_code kind_error;
        if (listing->is_symlink(kind_error) || !listing->is_regular_file(kind_error)) continue;
        if (::unlink(listing->path().c_str()) != 0 && errno != ENOENT)
            return fail(AppError::from_errno(errno));
    }
    if (error) return fail(AppError::from_errno(error.value()));
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    Result<FileDescriptor> opened = open_regular_file(path, O_RDONLY);
    if (!opened) return fail(std::move(opened.error()));
    const FileDescriptor& file = *opened;

    std::string content;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));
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
