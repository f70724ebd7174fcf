// Requests on consecutive lines are served in the order of the lines, however
// the pool's threads happen to run: a get_settings written just before an
// update_settings never sees that update, and always sees every earlier one.
// All lines are written without waiting for any reply.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host_process.h"

namespace {

using namespace oh::reliability;

TEST(ArrivalOrder, AReaderOnTheLineBeforeAWriterSeesTheStateBeforeIt) {
    constexpr int kPairs = 2000;
    Sandbox sandbox("arrival_order");
    HostProcess host(sandbox);
    ASSERT_TRUE(host.started());

    auto settings = host.call("get_settings");
    ASSERT_TRUE(settings && (*settings)["ok"] == true) << host.errors_so_far();
    json base = (*settings)["value"];
    // A short history keeps each update's chain rewrite small.
    base["max_event_history"] = 5;
    const auto settings_numbered = [&](int number) {
        json numbered = base;
        numbered["scan_interval_minutes"] = number;
        return numbered;
    };
    auto first = host.call("update_settings", {{"settings", settings_numbered(0)}});
    ASSERT_TRUE(first && (*first)["ok"] == true) << (first ? first->dump() : host.errors_so_far());

    // Pair k: a reader that must see k, then a writer that makes it k + 1.
    std::string lines;
    for (int k = 0; k < kPairs; ++k) {
        lines += json{{"id", 2 * k}, {"cmd", "get_settings"}}.dump() + "\n";
        lines += json{{"id", 2 * k + 1},
                      {"cmd", "update_settings"},
                      {"args", {{"settings", settings_numbered(k + 1)}}}}
                     .dump() +
                 "\n";
    }
    lines.pop_back();  // send_line adds the last line end
    ASSERT_TRUE(host.send_line(lines));

    std::map<int, json> replies;
    for (int i = 0; i < 2 * kPairs; ++i) {
        auto reply = host.reply();
        ASSERT_TRUE(reply.has_value()) << "only " << i << " replies; " << host.errors_so_far();
        replies[(*reply)["id"].get<int>()] = *reply;
    }
    ASSERT_EQ(replies.size(), static_cast<size_t>(2 * kPairs));

    int out_of_order = 0;
    for (int k = 0; k < kPairs; ++k) {
        const json& read = replies[2 * k];
        const json& written = replies[2 * k + 1];
        ASSERT_EQ(read["ok"], true) << read;
        ASSERT_EQ(written["ok"], true) << written;
        if (read["value"]["scan_interval_minutes"] != k) {
            if (++out_of_order <= 5)
                ADD_FAILURE() << "pair " << k << " read " << read["value"]["scan_interval_minutes"];
        }
    }
    EXPECT_EQ(out_of_order, 0) << "of " << kPairs << " pairs";

    auto last = host.call("get_settings");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ((*last)["value"]["scan_interval_minutes"], kPairs);
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
