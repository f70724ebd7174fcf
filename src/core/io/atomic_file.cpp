/*
 * Writes files crash-safely and reads them whole. A write fills a uniquely named temporary file
 * beside the target, syncs it, renames it over the target and then syncs the folder. Any failure
 * before the rename unlinks the temporary file. temporary_file_target parses exactly the names
 * temporary_name produces, so remove_stale_temporary_files can clear those a crash left behind
 * without touching lookalikes. Reads go through open_regular_file, and the text variant adds a
 * UTF-8 check.
 */
#include "core/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <iterator>
#include <limits>

#include "core/io/os_path.h"
#include "core/io/regular_file.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

// Separates the target's name from the three numbers. Because it is searched for with rfind, a
// target whose own name contains this mark still parses.
constexpr std::string_view kTemporaryMark = ".tmp-";
// One past the largest tv_nsec, so the nanosecond part lies in [0, 999999999] and has at most nine
// digits.
constexpr long kNanosecondsLimit = 1'000'000'000;

// Counts decimal digits at compile time, with 0 counting as one digit as std::to_string writes it;
// for example 4294967295 gives 10.
constexpr std::size_t decimal_digits(unsigned long long value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The header's figure, checked against the types the numbers come from.
static_assert(kLongestTemporaryNameOverhead == 1 + kTemporaryMark.size() +
                                                   decimal_digits(std::numeric_limits<pid_t>::max()) + 1 +
                                                   decimal_digits(std::numeric_limits<unsigned>::max()) + 1 +
                                                   decimal_digits(kNanosecondsLimit - 1));

// A name no other writer in this or another process picks at the same moment;
// O_EXCL settles the rare collision.
std::string temporary_name(const std::filesystem::path& target) {
    // Shared by every thread in the process. fetch_add gives each call its own value until the
    // counter wraps from UINT_MAX back to 0.
    static std::atomic<unsigned> counter{0};
    timespec now{};
    // If clock_gettime fails, `now` stays zeroed and the name still differs by pid and counter.
    clock_gettime(CLOCK_REALTIME, &now);
    return "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(now.tv_nsec);
}

// Decimal as std::to_string writes it (no sign, no leading zero but in "0"),
// within [least, most].
bool is_written_number(std::string_view text, unsigned long long least, unsigned long long most) {
    // Empty text and leading zeros are refused here because from_chars would accept "007". For
    // example "0" passes and "01" fails. from_chars on an unsigned type accepts no sign.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must reach the text's end, so "12a" fails. A value too large for unsigned long
    // long gives result_out_of_range.
    return error == std::errc() && end == text.data() + text.size() && value >= least && value <= most;
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    // A target given as a bare name has no parent and lives in the current directory.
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

// Hands the bytes to the sink in one piece. The lambda holds only the view, which is used before
// this call returns.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                               ExistingMode existing) {
    return write_file_atomic_streamed(
        path, [bytes](const ContentSink& sink) { return sink(bytes); }, mode, existing);
}

Result<void> write_file_atomic_streamed(const std::filesystem::path& path,
                                        const std::function<Result<void>(const ContentSink&)>& produce,
                                        mode_t mode, ExistingMode existing) {
    // A path holding a NUL is refused before anything is created.
    auto target = os_path(path);
    if (!target) return fail(target.error());
    // The temporary file goes in the target's own folder so the rename stays within one file
    // system and replaces the target in one step.
    const std::filesystem::path folder = path.parent_path();
    // The rename puts a new inode in the old one's place; without this a file
    // the user made private (or shared) would quietly change its mode.
    std::optional<mode_t> kept_mode;
    // A missing or non-regular target leaves kept_mode empty, so a new file gets `mode` minus the
    // umask. Only the permission, setuid, setgid and sticky bits are kept.
    if (struct stat current{};
        existing == ExistingMode::Keep && ::stat(*target, &current) == 0 && S_ISREG(current.st_mode))
        kept_mode = current.st_mode & 07777;

    std::filesystem::path temporary;
    int fd = -1;
    // Tries at most 16 names. Only EEXIST (a name already taken) moves on to the next; any other
    // error stops the loop and is returned just below.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder / temporary_name(path);
        // O_EXCL makes creation fail rather than open an existing file, or follow a link, at that
        // name.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(AppError::from_errno(errno));

    FileDescriptor file(fd);
    // Every failure after creation comes through here so the partial temporary file is unlinked.
    // The AppError is built from errno as the argument, before unlink can change errno.
    const auto discard = [&](AppError error) {
        ::unlink(temporary.c_str());
        return fail(std::move(error));
    };
    // fchmod on the open descriptor is not subject to the umask, so the old file's exact bits come
    // back.
    if (kept_mode && ::fchmod(file.get(), *kept_mode) != 0) return discard(AppError::from_errno(errno));
    // Each piece the producer emits is written whole through write_all. The first failing write,
    // or the producer's own error, ends the write and discards the file.
    if (auto written = produce([&file](std::string_view piece) { return write_all(file.get(), piece); });
        !written)
        return discard(written.error());
    // The data must reach the disk before the rename; otherwise a crash could leave the target
    // name on an empty or partial file.
    if (::fsync(file.get()) != 0) return discard(AppError::from_errno(errno));
    // Closing here makes a close error count as a failure instead of being lost in the destructor.
    if (file.close() != 0) return discard(AppError::from_errno(errno));
    if (::rename(temporary.c_str(), *target) != 0) return discard(AppError::from_errno(errno));
    // By now the target already holds the new content and no temporary file remains, even if the
    // folder sync fails.
    return sync_folder(folder);
}

// For example ".notes.tmp-42-7-123" gives "notes". The view points into `name`.
std::optional<std::string_view> temporary_file_target(std::string_view name) {
    const size_t mark = name.rfind(kTemporaryMark);
    // mark < 2 refuses an empty target, as in ".tmp-1-2-3".
    if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view target = name.substr(1, mark - 1);
    std::string_view numbers = name.substr(mark + kTemporaryMark.size());
    struct Range {
        unsigned long long least, most;
    };
    // The pid, counter and nanosecond ranges that temporary_name can write, in that order.
    const Range parts[] = {
        {1, static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())},  // a process id is never 0
        {0, std::numeric_limits<unsigned>::max()},
        {0, static_cast<unsigned long long>(kNanosecondsLimit - 1)},
    };
    for (size_t part = 0; part < std::size(parts); ++part) {
        const bool last = part + 1 == std::size(parts);
        // The first two numbers end at a '-'. The last runs to the end, so an extra '-' fails its
        // number check.
        const size_t end = last ? numbers.size() : numbers.find('-');
        if (end == std::string_view::npos) return std::nullopt;
        if (!is_written_number(numbers.substr(0, end), parts[part].least, parts[part].most))
            return std::nullopt;
        numbers.remove_prefix(last ? end : end + 1);
    }
    return target;
}

Result<void> remove_stale_temporary_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view target)>& is_own_target) {
    std::error_code error;
    // The error_code form reports failure instead of throwing.
    std::filesystem::directory_iterator listing(folder, error);
    // A folder that is not there (yet) holds nothing to remove; what else is in
    // its place is for the caller's own reading to report.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return {};
    if (error) return fail(AppError::from_errno(error.value()));
    // A failing increment sets `error`, which is checked at the top of the next pass.
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) return fail(AppError::from_errno(error.value()));
        const std::string name = listing->path().filename().native();
        const std::optional<std::string_view> target = temporary_file_target(name);
        // Only names in the exact temporary form are offered to the caller's filter.
        if (!target || !is_own_target(*target)) continue;
        // Never follows a link, and leaves anything but a plain file alone.
        std::error_code kind_error;
        // is_symlink looks at the entry itself and is_regular_file follows links, so both checks
        // are needed. An entry whose type cannot be read counts as neither and is skipped.
        if (listing->is_symlink(kind_error) || !listing->is_regular_file(kind_error)) continue;
        // ENOENT means the file is already gone, which is the wanted result.
        if (::unlink(listing->path().c_str()) != 0 && errno != ENOENT)
            return fail(AppError::from_errno(errno));
    }
    // If a failing increment ended the loop, its error is reported here rather than taken for the
    // end of the listing.
    if (error) return fail(AppError::from_errno(error.value()));
    return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
    // open_regular_file refuses FIFOs, devices and directories before reading.
    Result<FileDescriptor> opened = open_regular_file(path, O_RDONLY);
    if (!opened) return fail(std::move(opened.error()));
    const FileDescriptor& file = *opened;

    std::string content;
    struct stat info {};
    // The size only sizes the reservation. The loop reads to end of file, so a file that grows or
    // shrinks meanwhile is read as it then is, and an fstat failure only skips the reserve.
    if (::fstat(file.get(), &info) == 0 && info.st_size > 0)
        content.reserve(static_cast<size_t>(info.st_size));
    // 64 KiB per read, on the stack.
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
    // An error from read_file passes through unchanged. Only readable content is checked for
    // UTF-8.
    if (content && !utf8::is_valid(*content)) return fail(AppError::io("stream did not contain valid UTF-8"));
    return content;
}

}  // namespace oh
