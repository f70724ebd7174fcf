// Kills command_host with SIGKILL at random moments while it adds and removes
// protected folders, scans, changes the settings and verifies the chain (each
// of which appends to the event chain). After every kill a fresh start must
// load every data file, the chain must verify (signatures included), and every
// change that was answered before the kill must be on disk. The seed is fixed
// and the number of rounds bounded; only the exact moment of each kill depends
// on the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/events/chain_event.h"
#include "core/records.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

// Fifteen starts, each ended by the killer thread, then one last start after the loop.
constexpr int kRounds = 15;
// Six trees, so once all six are protected an add pick turns into a removal.
constexpr int kFolders = 6;
// The manifest check in check_after_restart relies on this count: files 0 to 24 alternate, with
// the 13 even ones at the tree top and the 12 odd ones in sub.
constexpr int kFilesPerFolder = 25;

// Only the interval and the patterns vary, so every update sends a complete settings object, and
// the restart check can compare whole objects.
json settings_with(uint32_t interval, std::vector<std::string> patterns) {
    return {{"auto_scan", false},          {"scan_interval_minutes", interval},
            {"notify_on_change", true},    {"notify_on_scan_complete", true},
            {"exclude_patterns", patterns}, {"hash_algorithm", "sha256"},
            {"preserve_event_chain", true}, {"max_event_history", 10000}};
}

// What the test knows was answered, and the one request that may have been
// cut short by the kill.
struct Expected {
    std::map<std::string, std::string> paths;  // id -> folder
    std::set<std::string> scanned;             // ids an answered full scan covered
    // Counts manifests read across all restarts; only printed at the end.
    size_t manifests_checked = 0;
    // Until a change is answered, what a start shows: the defaults.
    json settings = json::parse(oh::Settings::defaults().to_json());
    // A lower bound on the chain length. A cut request may also have appended, so the disk may
    // hold more.
    size_t appended_events = 0;
    struct InFlight {
        std::string cmd;
        json args;
    };
    // Set just before each call and reset once it is answered, so after a kill it names the only
    // request whose effect is unknown.
    std::optional<InFlight> in_flight;
};

// Reads the chain file directly rather than through the host. On a parse failure it records a
// non-fatal failure and returns 0.
size_t events_on_disk(const fs::path& data_dir) {
    auto events = oh::chain_events_from_json(read_bytes(data_dir / "event_chain.json"));
    EXPECT_TRUE(events.has_value()) << (events ? "" : events.error().display());
    return events ? events->size() : 0;
}

// Reconciles the expectation with what the fresh host reports, letting only the cut request go
// either way. It then adopts the disk state, so later rounds build on what really survived.
void check_after_restart(HostProcess& host, const Sandbox& sandbox, Expected& expected) {
    auto listed = host.call("get_protected_paths");
    ASSERT_TRUE(listed.has_value()) << "the host did not start again: " << host.errors_so_far();
    ASSERT_EQ((*listed)["ok"], true) << *listed;
    ++expected.appended_events;  // app_start, appended before any request is read

    std::map<std::string, std::string> on_disk;
    for (const json& entry : (*listed)["value"]) on_disk[entry["id"]] = entry["path"];
    const auto& cut = expected.in_flight;
    for (const auto& [id, folder] : expected.paths) {
        // An answered path may be missing only if the cut request was removing that same id.
        const bool maybe_removed = cut && cut->cmd == "remove_protected_path" && cut->args["pathId"] == id;
        EXPECT_TRUE(maybe_removed || on_disk.count(id) == 1) << "an answered add was lost: " << folder;
    }
    for (const auto& [id, folder] : on_disk) {
        if (expected.paths.count(id)) continue;
        // An unknown id is accepted only if the cut request was adding that folder; its id was
        // never answered.
        const bool maybe_added = cut && cut->cmd == "add_protected_path" && cut->args["path"] == folder;
        EXPECT_TRUE(maybe_added) << "an answered removal was lost, or a folder came from nowhere: " << folder;
    }
    // From here on, the surviving set is what later requests pick from.
    expected.paths = on_disk;
    // An answered scan stored each directory's manifest with every file.
    for (const std::string& id : expected.scanned) {
        // The scanned set is never pruned, so ids removed since their scan are skipped here.
        if (!on_disk.count(id)) continue;
        auto manifest = oh::FileEntry::list_from_json(read_bytes(sandbox.data_dir() / "manifests" / (id + ".json")));
        ASSERT_TRUE(manifest.has_value()) << "an answered scan's manifest is missing or unreadable: " << id;
        EXPECT_EQ(manifest->size(), static_cast<size_t>(kFilesPerFolder));
        ++expected.manifests_checked;
    }

    auto settings = host.call("get_settings");
    ASSERT_TRUE(settings.has_value());
    // Settings equal to those of a cut update count as taken effect.
    const bool maybe_new = cut && cut->cmd == "update_settings" && (*settings)["value"] == cut->args["settings"];
    EXPECT_TRUE((*settings)["value"] == expected.settings || maybe_new) << (*settings)["value"];
    expected.settings = (*settings)["value"];

    EXPECT_GE(events_on_disk(sandbox.data_dir()), expected.appended_events) << "answered events were lost";
    auto verified = host.call("verify_event_chain");
    ASSERT_TRUE(verified.has_value());
    EXPECT_EQ((*verified)["ok"], true) << *verified;
    EXPECT_EQ((*verified)["value"]["valid"], true) << *verified;
    EXPECT_EQ((*verified)["value"]["errors"], json::array()) << *verified;
    // Counts the event appended by the verify_event_chain call just made.
    ++expected.appended_events;
    expected.in_flight.reset();
}

// Each round starts a host, checks the previous round's kill, then fires random requests until the
// killer stops it.
TEST(CrashSafety, EveryAnsweredChangeSurvivesSigkillAtRandomMoments) {
    Sandbox sandbox("crash");
    std::vector<std::string> folders;
    for (int f = 0; f < kFolders; ++f) {
        fs::path folder = sandbox.root() / ("tree" + std::to_string(f));
        fs::create_directories(folder / "sub");
        for (int i = 0; i < kFilesPerFolder; ++i)
            write_bytes(folder / (i % 2 ? "sub" : ".") / ("file" + std::to_string(i)), std::string(200 + i * 37, 'a' + f));
        folders.push_back(folder.string());
    }

    // The draws per round stop at the kill, so how far the sequence advances depends on when each
    // kill lands.
    std::mt19937 random(20261216);
    Expected expected;
    int kills = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HostProcess host(sandbox);
        ASSERT_TRUE(host.started());
        if (round > 0) {
            check_after_restart(host, sandbox, expected);
            // An ASSERT in the helper returns only from the helper, so the test checks for a fatal
            // failure and stops here.
            if (::testing::Test::HasFatalFailure()) return;
        } else {
            // Round 0 has nothing to check; this call confirms the host answers and accounts for
            // its app_start.
            ASSERT_TRUE(host.call("get_settings").has_value());
            ++expected.appended_events;
        }

        // The delay runs from here, so the kill lands somewhere within the first 400 ms of
        // requests.
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random));
        std::atomic<bool> stop_killer = false;
        // Sleeps in 1 ms steps until the delay passes or stop_killer is set, then calls kill_now
        // either way.
        std::thread killer([&] {
            const auto until = std::chrono::steady_clock::now() + delay;
            while (!stop_killer && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            host.kill_now();
        });

        for (int step = 0; step < 400; ++step) {
            // 0–2 adds, falling back to a removal when no folder is free. 3 removes if any path
            // exists, otherwise it falls through to a scan. 4–5 scan, 6–7 update settings, 8–9
            // verify.
            const int pick = std::uniform_int_distribution<int>(0, 9)(random);
            Expected::InFlight request;
            if (pick < 3) {
                std::vector<std::string> free;
                for (const std::string& folder : folders) {
                    bool used = false;
                    for (const auto& [id, path] : expected.paths) used |= path == folder;
                    if (!used) free.push_back(folder);
                }
                if (!free.empty()) {
                    request = {"add_protected_path", {{"path", free[random() % free.size()]}}};
                } else {
                    // No folder is free only when all six are protected, so the modulo never
                    // divides by zero.
                    auto it = std::next(expected.paths.begin(), static_cast<long>(random() % expected.paths.size()));
                    request = {"remove_protected_path", {{"pathId", it->first}}};
                }
            } else if (pick < 4 && !expected.paths.empty()) {
                auto it = std::next(expected.paths.begin(), static_cast<long>(random() % expected.paths.size()));
                request = {"remove_protected_path", {{"pathId", it->first}}};
            } else if (pick < 6) {
                request = {"scan_integrity", json::object()};
            } else if (pick < 8) {
                std::vector<std::string> patterns;
                // Half the time, one pattern such as "*.tmp42".
                if (random() % 2) patterns.push_back("*.tmp" + std::to_string(random() % 100));
                request = {"update_settings", {{"settings", settings_with(static_cast<uint32_t>(random() % 1000), patterns)}}};
            } else {
                request = {"verify_event_chain", json::object()};
            }

            // Recorded before the call, so a kill in the middle of it leaves the request marked as
            // cut.
            expected.in_flight = request;
            auto answer = host.call(request.cmd, request.args);
            if (!answer) break;  // killed: this request may or may not have taken effect
            // An answered request must succeed; a refused one would break the expectations that
            // follow.
            ASSERT_EQ((*answer)["ok"], true) << request.cmd << ": " << *answer;
            expected.in_flight.reset();
            if (request.cmd == "add_protected_path") {
                // The id exists only in the answer, so the map is keyed by it.
                expected.paths[(*answer)["value"]["id"]] = request.args["path"];
                expected.appended_events += 1;
            } else if (request.cmd == "remove_protected_path") {
                expected.paths.erase(request.args["pathId"]);
                expected.appended_events += 1;
            } else if (request.cmd == "scan_integrity") {
                // An answered scan covers every path protected at that moment and appends two
                // events.
                for (const auto& [id, folder] : expected.paths) expected.scanned.insert(id);
                expected.appended_events += 2;
            } else if (request.cmd == "update_settings") {
                expected.settings = request.args["settings"];
                expected.appended_events += 1;
            } else {
                EXPECT_EQ((*answer)["value"]["valid"], true) << *answer;
                expected.appended_events += 1;
            }
        }
        stop_killer = true;
        killer.join();
        // A negative status means the host ended by that signal number.
        const int status = host.finish();
        if (status == -SIGKILL) ++kills;
    }

    // One last start after the last kill.
    HostProcess host(sandbox);
    // The last kill is checked like every other.
    check_after_restart(host, sandbox, expected);
    // A host that is not killed must exit with status 0.
    EXPECT_EQ(host.finish(), 0);
    std::printf("crash safety: %d of %d rounds killed, %zu answered events and %zu manifests found on disk\n",
                kills, kRounds, expected.appended_events, expected.manifests_checked);
    EXPECT_GT(kills, 0) << "no round was cut short; the kills came too late to test anything";
}

}  // namespace
