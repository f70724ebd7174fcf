// export_report: the report of the current state, written where the save dialog
// says. The shared hold covers the dialog, so no change can slip in between the
// report and the user's answer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/integrity_report.h"

namespace oh {

namespace {

// Creates or truncates the file and writes the text whole. The failure is the
// system's text alone, as the page shows it.
std::expected<void, std::string> write_report_file(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(AppError::os_error_text(errno));
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return std::unexpected(AppError::os_error_text(error));
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    if (::close(fd) != 0) return std::unexpected(AppError::os_error_text(errno));
    return {};
}

}  // namespace

CommandReply export_report_command(const CommandArgs& args, CommandContext& context) {
    auto format = read_text_arg(args, "export_report", "format");
    if (!format) return CommandReply::failure(format.error());
    const bool json = report_format_is_json(*format);

    SharedState& shared = shared_state(context);
    {
        SharedGuard guard(shared.lock);
        const IntegrityReport report = IntegrityReport::of(shared.state, context.ports.clock.now());
        const std::string default_name = default_report_file_name(context.ports.clock.now(), json);
        auto chosen = context.ports.dialogs.save_file("Save Integrity Report", default_name);
        if (!chosen) return CommandReply::success("null");
        auto written = write_report_file(*chosen, json ? report.to_json_pretty() : report.fmt_debug());
        if (!written) return CommandReply::failure(written.error());
    }
    return CommandReply::success("null");
}

}  // namespace oh
