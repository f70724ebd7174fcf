// export_report: the report of the current state, written where the save dialog
// says, unless that is one of the program's own folders. The shared hold covers
// the dialog, so no change can slip in between the report and the user's answer.
#include <vector>

#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/integrity_report.h"
#include "commands/report_target.h"
#include "commands/watched_chain.h"
#include "core/io/regular_file.h"

namespace oh {

namespace {

// The failure is the system's text alone, as the page shows it. Only a regular
// file is written: a FIFO chosen in the dialog would otherwise block this
// worker, and with it the shared hold, until some reader came along.
std::expected<void, std::string> write_report_file(const std::string& path, std::string_view text) {
    if (auto written = write_regular_file(path, text); !written)
        return std::unexpected(written.error().message());
    return {};
}

std::optional<std::string> refusal_of(const std::string& target, const AppState& state) {
    return own_folder_refusal(target, own_folders(state));
}

}  // namespace

CommandReply export_report_command(const CommandArgs& args, CommandContext& context) {
    auto format = read_text_arg(args, "export_report", "format");
    if (!format) return CommandReply::failure(format.error());
    const bool json = report_format_is_json(*format);

    SharedState& shared = shared_state(context);
    {
        SharedGuard guard(shared.lock);
        // The report vouches for the chain only when the chain it reads passes
        // what Verify checks (hashes, links, signatures, what the run knows of
        // it) and agrees with its kept view. A chain that can't be read can't
        // be vouched for either.
        auto chain = WatchedChain::load(shared);
        const bool chain_valid = chain && chain->passes() && event_chain_valid(shared);
        const IntegrityReport report =
            IntegrityReport::of(shared.state, chain_valid, context.ports.clock.now());
        const std::string default_name = default_report_file_name(context.ports.clock.now(), json);
        auto chosen = context.ports.dialogs.save_file("Save Integrity Report", default_name);
        if (!chosen) return CommandReply::success("null");
        if (auto refusal = refusal_of(*chosen, shared.state)) return CommandReply::failure(*refusal);
        auto written = write_report_file(*chosen, json ? report.to_json_pretty() : report.fmt_debug());
        if (!written) return CommandReply::failure(written.error());
    }
    return CommandReply::success("null");
}

}  // namespace oh
