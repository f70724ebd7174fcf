/*
 * Drives the export_report command through the fixture's fake save dialog and checks the file it
 * writes. The format argument picks the JSON or text form and the suggested file name, and each
 * form is matched byte for byte. Two tests call to_json_pretty and fmt_debug directly on reports
 * built by hand. The dialog's answer, set in SetUp to a path below root_, is where the report
 * lands. The remaining tests cover a cancelled dialog, an existing file being truncated, the bare
 * OS error text on a failed write, and FIFOs and devices being refused while the shared lock is
 * handed back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/command_test_fixture.h"
#include "commands/integrity_report.h"

namespace oh::testing {
namespace {

// Every test here starts with the save dialog answering with root_/out/report, so the written
// report can be read back from target_.
class ReportTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // Only the parent folder is created. The report file itself must not exist beforehand, so
        // tests can check whether anything was written.
        target_ = root_ / "out" / "report";
        fs::create_directories(target_.parent_path());
        // Tests that need another answer reassign or reset save_answer after this base setup.
        dialogs_.save_answer = target_.string();
    }
    fs::path target_;
};

// Only the exact lowercase "json" selects the JSON form. "JSON", "xml" and the empty string all
// fall back to text, and the default file name's extension follows the same choice.
TEST_F(ReportTest, FormatChoosesTheFormAndTheDefaultName) {
    struct Case {
        std::string format;
        std::string default_name;
        bool json;
    };
    const std::vector<Case> cases = {
        {"json", "ostrivan_report_20260114_102345.json", true},
        {"txt", "ostrivan_report_20260114_102345.txt", false},
        {"JSON", "ostrivan_report_20260114_102345.txt", false},
        {"xml", "ostrivan_report_20260114_102345.txt", false},
        {"", "ostrivan_report_20260114_102345.txt", false},
    };
    // All cases run against one fixture and overwrite the same target. The dialog's call list
    // keeps growing, so only its last entry belongs to the current case.
    for (const Case& c : cases) {
        // A successful export answers with the JSON null as its reply text.
        EXPECT_EQ(run("export_report", {{"format", c.format}}).text, "null");
        // Guards the back() call below, which would be undefined on an empty list.
        ASSERT_FALSE(dialogs_.calls().empty());
        FakeDialogs::Call call = dialogs_.calls().back();
        EXPECT_EQ(call.kind, "save");
        EXPECT_EQ(call.title, "Save Integrity Report");
        EXPECT_EQ(call.default_name, c.default_name) << c.format;
        // The JSON form opens with "{" and a newline, while the text form opens with the type
        // name. That first line alone tells the two forms apart.
        EXPECT_EQ(read_text(target_).starts_with("{\n"), c.json) << c.format;
    }
}

// With no protected paths and no scan yet, the report shows an empty list, unknown status, a null
// last scan time and a valid chain. generated_at carries the fixture clock's full nine-digit
// fraction.
TEST_F(ReportTest, JsonFormRightAfterStart) {
    ok("export_report", {{"format", "json"}});
    EXPECT_EQ(read_text(target_),
              "{\n"
              "  \"generated_at\": \"2026-01-14T10:23:45.123456789Z\",\n"
              "  \"protected_paths\": [],\n"
              "  \"integrity_status\": \"unknown\",\n"
              "  \"last_scan_time\": null,\n"
              "  \"event_chain_valid\": true\n"
              "}");
}

TEST_F(ReportTest, JsonFormNestsTheDirectories) {
    // Fractions are printed in groups of three digits. Zero nanoseconds prints no fraction at all,
    // 500000000 prints .500, 1000 prints .000001, and 123456789 elsewhere prints all nine digits.
    IntegrityReport report{DateTime::from_civil(2026, 1, 14, 10, 23, 45),
                           {ProtectedPath{"id-1", "/home/u/docs", DateTime::from_civil(2026, 1, 14, 10, 20, 0, 500000000),
                                          DateTime::from_civil(2026, 1, 14, 10, 23, 40, 250000000), 3,
                                          IntegrityStatus::Verified, std::string(64, 'a')}},
                           IntegrityStatus::Verified, DateTime::from_civil(2026, 1, 14, 10, 23, 41, 1000), false};
    // Each path has twelve JSON fields. The optional ones this report leaves unset (entries_digest
    // through last_failed_scan) still appear, as null.
    EXPECT_EQ(report.to_json_pretty(),
              "{\n"
              "  \"generated_at\": \"2026-01-14T10:23:45Z\",\n"
              "  \"protected_paths\": [\n"
              "    {\n"
              "      \"id\": \"id-1\",\n"
              "      \"path\": \"/home/u/docs\",\n"
              "      \"added_at\": \"2026-01-14T10:20:00.500Z\",\n"
              "      \"last_scan\": \"2026-01-14T10:23:40.250Z\",\n"
              "      \"file_count\": 3,\n"
              "      \"status\": \"verified\",\n"
              "      \"merkle_root\": \"" + std::string(64, 'a') + "\",\n"
              "      \"entries_digest\": null,\n"
              "      \"previous_entries_digest\": null,\n"
              "      \"baseline_only\": null,\n"
              "      \"last_scan_error\": null,\n"
              "      \"last_failed_scan\": null\n"
              "    }\n"
              "  ],\n"
              "  \"integrity_status\": \"verified\",\n"
              "  \"last_scan_time\": \"2026-01-14T10:23:41.000001Z\",\n"
              "  \"event_chain_valid\": false\n"
              "}");
}

// The text form lists only seven fields of a path. An unscanned directory shows None for last_scan
// and merkle_root, and the report has exactly seventeen lines.
TEST_F(ReportTest, TextFormWithOneUnscannedDirectoryHasSeventeenLines) {
    // The path holds quote marks, so the expected text checks that each quote is written with a
    // backslash before it.
    state().protected_paths.push_back(ProtectedPath{"3b1f", "/home/u/\"docs\"",
                                                    DateTime::from_civil(2026, 1, 14, 10, 20, 0, 500000000), std::nullopt,
                                                    0, IntegrityStatus::Unknown, std::nullopt});
    ok("export_report", {{"format", "txt"}});
    EXPECT_EQ(read_text(target_),
              "IntegrityReport {\n"
              "    generated_at: 2026-01-14T10:23:45.123456789Z,\n"
              "    protected_paths: [\n"
              "        ProtectedPath {\n"
              "            id: \"3b1f\",\n"
              "            path: \"/home/u/\\\"docs\\\"\",\n"
              "            added_at: 2026-01-14T10:20:00.500Z,\n"
              "            last_scan: None,\n"
              "            file_count: 0,\n"
              "            status: Unknown,\n"
              "            merkle_root: None,\n"
              "        },\n"
              "    ],\n"
              "    integrity_status: Unknown,\n"
              "    last_scan_time: None,\n"
              "    event_chain_valid: true,\n"
              "}");
}

TEST_F(ReportTest, TextFormAfterAScan) {
    // Built directly rather than through the command, so last_scan, merkle_root and last_scan_time
    // can be set.
    IntegrityReport report{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123456789),
                           {ProtectedPath{"3b1f", "/home/u/docs", DateTime::from_civil(2026, 1, 14, 10, 20, 0, 500000000),
                                          DateTime::from_civil(2026, 1, 14, 10, 23, 40, 250000000), 3,
                                          IntegrityStatus::Verified, std::string("9f2c")}},
                           IntegrityStatus::Verified, DateTime::from_civil(2026, 1, 14, 10, 23, 41, 1000), true};
    // A present optional value is printed as Some( on its own line, then the value indented one
    // level further with a trailing comma, then a closing ), at the outer indentation.
    EXPECT_EQ(report.fmt_debug(),
              "IntegrityReport {\n"
              "    generated_at: 2026-01-14T10:23:45.123456789Z,\n"
              "    protected_paths: [\n"
              "        ProtectedPath {\n"
              "            id: \"3b1f\",\n"
              "            path: \"/home/u/docs\",\n"
              "            added_at: 2026-01-14T10:20:00.500Z,\n"
              "            last_scan: Some(\n"
              "                2026-01-14T10:23:40.250Z,\n"
              "            ),\n"
              "            file_count: 3,\n"
              "            status: Verified,\n"
              "            merkle_root: Some(\n"
              "                \"9f2c\",\n"
              "            ),\n"
              "        },\n"
              "    ],\n"
              "    integrity_status: Verified,\n"
              "    last_scan_time: Some(\n"
              "        2026-01-14T10:23:41.000001Z,\n"
              "    ),\n"
              "    event_chain_valid: true,\n"
              "}");
}

TEST_F(ReportTest, CancelledDialogWritesNothing) {
    // An empty answer stands for the user cancelling the dialog.
    dialogs_.save_answer.reset();
    // Cancelling is not an error: the reply is still null and no file appears.
    EXPECT_EQ(run("export_report", {{"format", "json"}}).text, "null");
    EXPECT_FALSE(fs::exists(target_));
}

TEST_F(ReportTest, ExistingFileIsReplacedWhole) {
    // The old content is far longer than any report here. A write that did not truncate would
    // leave trailing x's, so finding none shows the file was replaced whole.
    write_text(target_, std::string(10000, 'x'));
    ok("export_report", {{"format", "json"}});
    EXPECT_EQ(read_text(target_).find('x'), std::string::npos);
    EXPECT_TRUE(read_text(target_).ends_with("}"));
}

TEST_F(ReportTest, WriteFailureIsTheSystemTextAlone) {
    // Making the target a folder makes the write fail with the system's own "Is a directory"
    // message.
    fs::create_directories(target_);
    // The error text is the system message and its code alone, with no prefix.
    EXPECT_EQ(error_of("export_report", {{"format", "json"}}), "Is a directory (os error 21)");
    // The parent folder does not exist, so opening the file fails with code 2.
    dialogs_.save_answer = (root_ / "missing" / "r.txt").string();
    EXPECT_EQ(error_of("export_report", {{"format", "txt"}}), "No such file or directory (os error 2)");
}

// The save dialog lists FIFOs and devices too. Writing to one would block the
// worker under the shared hold until some reader came, and every later writer
// behind it; each is refused at once and the hold is given back.
TEST_F(ReportTest, SpecialFileTargetIsRefusedAtOnceAndTheLockIsReleased) {
    // If an open on the FIFO blocked, SIGALRM's default action would end the test process after 20
    // seconds instead of letting it hang.
    alarm(20);
    ASSERT_EQ(::mkfifo(target_.c_str(), 0644), 0);
    const fs::path link = root_ / "out" / "link-to-fifo";
    // A link to the FIFO checks that the refusal looks at what the path leads to, not only at the
    // path's own entry.
    fs::create_symlink(target_, link);
    // /dev/null is a character device, so the refusal covers devices as well as FIFOs.
    for (const fs::path& chosen : {target_, link, fs::path("/dev/null")}) {
        SCOPED_TRACE(chosen.string());
        dialogs_.save_answer = chosen.string();
        // Each special target gives code 95 whatever the format, with no wait for a reader.
        EXPECT_EQ(error_of("export_report", {{"format", "json"}}), "Operation not supported (os error 95)");
        // A writer gets the lock right after.
        ExclusiveGuard writer(shared_->lock);
    }
    // Cancels the pending alarm once every case has finished.
    alarm(0);
    // The FIFO is still a FIFO: the refusal neither removed it nor replaced it with a regular
    // file.
    EXPECT_EQ(fs::status(target_).type(), fs::file_type::fifo);
}

}  // namespace
}  // namespace oh::testing
