// 10,000 mixed requests from several client threads through one command_host
// while scans repeat: every request is answered exactly once, writers are
// answered while readers keep coming (not starved), and the host's memory
// stays bounded (peak RSS measured and printed). The chain is held at a small
// history limit so that trimming runs under load too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"

namespace {

using namespace oh::reliability;
using Clock = std::chrono::steady_clock;

// Builds three trees of 100 files each, protects them in one host process and scans once; then
// four client threads send randomly chosen commands while one reader thread matches each reply to
// its request by id. The single mutex guards sent, answers, latencies, failures and
// rss_at_quarter. Each client has a counting semaphore: it acquires a slot before sending, and the
// reader releases that slot on a request's first answer. After the joins, the test counts answers
// per id, splits latencies into writers and readers, prints throughput, percentiles and RSS, and
// bounds writer latency and memory growth.
constexpr int kClients = 4;
constexpr int kRequestsPerClient = 2500;
constexpr int kWindow = 16;  // outstanding requests per client, as a busy page might have

// Kilobytes of a /proc/<pid>/status line such as "VmHWM:".
long status_kilobytes(pid_t pid, const std::string& key) {
    // Reads the status file line by line. rfind(key, 0) == 0 is a prefix test, and stol skips the
    // leading spaces and stops at " kB"; a missing file or key gives -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// These three commands count as writers for the starvation check; every other command sent counts
// as a reader.
bool is_writer(const std::string& cmd) {
    return cmd == "scan_integrity" || cmd == "update_settings" || cmd == "verify_event_chain";
}

// The send time and client index let the reader compute latency and free a slot in the right
// client's window.
struct Sent {
    std::string cmd;
    Clock::time_point at;
    int client = 0;
};

TEST(Load, TenThousandMixedRequestsAreEachAnsweredOnceWhileScansRepeat) {
    Sandbox sandbox("load");
    std::vector<std::string> files;
    std::vector<fs::path> trees;
    for (int t = 0; t < 3; ++t) {
        fs::path tree = sandbox.root() / ("tree" + std::to_string(t));
        fs::create_directories(tree / "a" / "b");
        for (int i = 0; i < 100; ++i) {
            // Odd i go into a and even i into a/b, so each tree has files at two depths. Sizes run
            // from 100 bytes up to 5,050 bytes (i = 99 gives 100 + 99*50), filled with 'a', 'b' or
            // 'c' by tree.
            fs::path file = tree / (i % 2 ? "a" : "a/b") / ("file" + std::to_string(i));
            write_bytes(file, std::string(static_cast<size_t>(100 + i * 50), static_cast<char>('a' + t)));
            files.push_back(file.string());
        }
        trees.push_back(tree);
    }

    HostProcess host(sandbox);
    ASSERT_TRUE(host.started());
    std::vector<std::string> ids;
    for (const fs::path& tree : trees) {
        auto added = host.call("add_protected_path", {{"path", tree.string()}});
        ASSERT_TRUE(added && (*added)["ok"] == true);
        ids.push_back((*added)["value"]["id"]);
    }
    auto first_scan = host.call("scan_integrity");
    ASSERT_TRUE(first_scan && (*first_scan)["ok"] == true);
    const long rss_before = status_kilobytes(host.pid(), "VmRSS:");

    std::mutex mutex;
    std::map<std::string, Sent> sent;
    std::map<std::string, int> answers;
    std::vector<std::pair<std::string, double>> latencies;  // cmd, seconds
    // Held through unique_ptr because a counting_semaphore can be neither copied nor moved, so a
    // vector cannot hold it directly.
    std::vector<std::unique_ptr<std::counting_semaphore<kWindow>>> windows;
    for (int c = 0; c < kClients; ++c) windows.push_back(std::make_unique<std::counting_semaphore<kWindow>>(kWindow));
    std::vector<std::string> failures;
    long rss_at_quarter = -1;

    const int total = kClients * kRequestsPerClient;
    std::thread reader([&] {
        // The reader expects exactly total replies. A 120-second silence or a reply that is not an
        // object ends it with a failure.
        for (int received = 0; received < total; ++received) {
            auto answer = host.reply(std::chrono::seconds(120));
            if (!answer || !answer->is_object()) {
                std::lock_guard held(mutex);
                failures.push_back("the replies stopped after " + std::to_string(received));
                return;
            }
            // A reply without a string id is filed under "?", which no request uses, so it counts
            // as a reply to no request.
            const std::string id = (*answer)["id"].is_string() ? (*answer)["id"].get<std::string>() : "?";
            std::lock_guard held(mutex);
            auto found = sent.find(id);
            if (found == sent.end()) {
                failures.push_back("a reply to no request: " + answer->dump());
                continue;
            }
            // Only the first answer to an id records a latency and frees a window slot. A
            // duplicate only raises the count, which the once-check after the run catches.
            if (++answers[id] == 1) {
                latencies.emplace_back(found->second.cmd,
                                       std::chrono::duration<double>(Clock::now() - found->second.at).count());
                windows[static_cast<size_t>(found->second.client)]->release();
            }
            // At most five failing replies are kept, so a failure that repeats on every request
            // does not flood the output.
            if ((*answer)["ok"] != true && failures.size() < 5)
                failures.push_back(found->second.cmd + ": " + answer->dump());
            // Sampled once, after 2,500 replies (total / 4), as the baseline for the growth check
            // at the end.
            if (received == total / 4) rss_at_quarter = status_kilobytes(host.pid(), "VmRSS:");
        }
    });

    // Every update_settings sends these same values, so repeated updates leave the settings
    // unchanged apart from the history limit.
    const json small_history = {{"auto_scan", false},          {"scan_interval_minutes", 15},
                                {"notify_on_change", true},    {"notify_on_scan_complete", true},
                                {"exclude_patterns", json::array()}, {"hash_algorithm", "sha256"},
                                {"preserve_event_chain", true}, {"max_event_history", 200}};
    const auto started = Clock::now();
    std::vector<std::thread> clients;
    std::mutex send_mutex;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Seeded per client (1000 + c), so every run sends the same sequence of commands.
            std::mt19937 random(1000 + c);
            for (int n = 0; n < kRequestsPerClient; ++n) {
                // Out of 1000, picks 0–14, 15–24 and 25–29 are writers: 30 per 1000, or about 300
                // of the 10,000 requests.
                const int pick = std::uniform_int_distribution<int>(0, 999)(random);
                std::string cmd;
                json args = json::object();
                if (pick < 15) {
                    cmd = "scan_integrity";
                } else if (pick < 25) {
                    cmd = "update_settings";
                    args = {{"settings", small_history}};
                } else if (pick < 30) {
                    cmd = "verify_event_chain";
                } else if (pick < 230) {
                    cmd = "get_settings";
                } else if (pick < 400) {
                    cmd = "get_protected_paths";
                } else if (pick < 600) {
                    cmd = "get_events";
                    args = {{"offset", random() % 50}, {"limit", 20}};
                } else if (pick < 700) {
                    cmd = "initialize";
                } else if (pick < 800) {
                    cmd = "get_file_tree";
                    args = {{"pathId", ids[random() % ids.size()]}};
                } else if (pick < 950) {
                    cmd = "verify_file";
                    args = {{"filePath", files[random() % files.size()]}};
                } else {
                    cmd = "check_login";
                }
                // Blocks once 16 of this client's requests are unanswered; the reader's release
                // lets it continue.
                windows[static_cast<size_t>(c)]->acquire();
                const std::string id = "c" + std::to_string(c) + "-" + std::to_string(n);
                {
                    std::lock_guard held(mutex);
                    // Recorded before sending, so a reply that arrives at once still finds its id.
                    sent[id] = Sent{cmd, Clock::now(), c};
                }
                // Serialises writes to the host, so lines from two clients never interleave. The
                // lock is released at the end of each iteration, and a failed send ends this
                // client.
                std::lock_guard line(send_mutex);
                if (!host.send({{"id", id}, {"cmd", cmd}, {"args", args}})) return;
            }
        });
    }
    for (std::thread& client : clients) client.join();
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // VmHWM is the highest resident size since the host started, unlike VmRSS, which is the
    // current size.
    const long peak = status_kilobytes(host.pid(), "VmHWM:");
    const long rss_after = status_kilobytes(host.pid(), "VmRSS:");

    std::string rest;
    EXPECT_EQ(host.finish(&rest), 0);
    // The output left after the last reply read must be empty; anything there is an extra reply.
    EXPECT_EQ(rest, "") << "replies beyond the requests";
    for (const std::string& failure : failures) ADD_FAILURE() << failure;

    EXPECT_EQ(sent.size(), static_cast<size_t>(total));
    size_t once = 0;
    // Matches sent.size() only if every sent id was answered exactly once.
    for (const auto& [id, count] : answers) once += count == 1;
    EXPECT_EQ(once, sent.size()) << "a request was answered twice or never";

    std::vector<double> readers, writers;
    for (const auto& [cmd, latency] : latencies) (is_writer(cmd) ? writers : readers).push_back(latency);
    std::sort(readers.begin(), readers.end());
    std::sort(writers.begin(), writers.end());
    ASSERT_FALSE(writers.empty());
    ASSERT_FALSE(readers.empty());
    // Nearest rank at index p*n, clamped to the last element: with 9,700 readers, p99 is index
    // 9,603.
    const auto percentile = [](const std::vector<double>& sorted, double p) {
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
    };
    std::printf("load: %d requests from %d clients in %.2f s (%.0f per second); %zu writers\n", total, kClients,
                seconds, total / seconds, writers.size());
    std::printf("load: latency p50/p99/max  readers %.1f/%.1f/%.1f ms  writers %.1f/%.1f/%.1f ms\n",
                percentile(readers, 0.5) * 1e3, percentile(readers, 0.99) * 1e3, readers.back() * 1e3,
                percentile(writers, 0.5) * 1e3, percentile(writers, 0.99) * 1e3, writers.back() * 1e3);
    std::printf("load: host RSS before %ld KiB, at a quarter %ld KiB, after %ld KiB; peak %ld KiB\n", rss_before,
                rss_at_quarter, rss_after, peak);

    // A starved writer would wait until the readers stop coming, that is for
    // most of the run; a fair lock answers every writer well within it.
    EXPECT_LT(writers.back(), std::max(2.0, seconds / 2)) << "a writer waited for most of the run";
    // The host holds no more than its state and the replies in flight: memory
    // must not grow with the number of requests served.
    EXPECT_LT(rss_after, rss_at_quarter * 2 + 64 * 1024) << "resident memory kept growing";
}

}  // namespace
