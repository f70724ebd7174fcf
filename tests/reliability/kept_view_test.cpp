// The chain's kept view (event_chain_view.json) against command_host as a
// separate process: events cut off either end of the chain, while the program
// runs and is then closed with no further command, or while it is stopped; the
// view itself edited or deleted; a start whose write fails; a report written
// over an edited chain. Each cut is recorded right after the next start's
// app_start (or, found while running, before the next event), and Verify
// answers invalid for the rest of that run.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/events/chain_event.h"
#include "core/events/event_chain.h"
#include "core/text/clock.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

class KeptView : public ::testing::Test {
public:
    KeptView() : sandbox_(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    fs::path chain_file() const { return sandbox_.data_dir() / "event_chain.json"; }
    fs::path view_file() const { return sandbox_.data_dir() / "event_chain_view.json"; }

    std::vector<oh::ChainEvent> chain_events() const {
        auto events = oh::chain_events_from_json(read_bytes(chain_file()));
        EXPECT_TRUE(events.has_value());
        return events.value_or(std::vector<oh::ChainEvent>{});
    }
    void write_events(const std::vector<oh::ChainEvent>& events) const {
        write_bytes(chain_file(), oh::chain_events_to_json_pretty(events));
    }

    static json value_of(HostProcess& host, const std::string& cmd, const json& args = json::object()) {
        auto answer = host.call(cmd, args);
        EXPECT_TRUE(answer && (*answer)["ok"] == true)
            << cmd << ": " << (answer ? answer->dump() : host.errors_so_far());
        return answer ? (*answer)["value"] : json();
    }

    // A protected folder scanned twice: app_start, path_added and two pairs
    // of scan_started and scan_completed.
    void protect_and_scan(HostProcess& host) {
        const fs::path tree = sandbox_.root() / "docs";
        fs::create_directories(tree);
        write_bytes(tree / "a.txt", "alpha");
        write_bytes(tree / "b.txt", "beta");
        value_of(host, "add_protected_path", {{"path", tree.string()}});
        value_of(host, "scan_integrity");
        value_of(host, "scan_integrity");
    }

    // The event right after the newest app_start.
    std::optional<oh::ChainEvent> after_newest_start() const {
        const std::vector<oh::ChainEvent> events = chain_events();
        for (size_t i = events.size(); i-- > 0;)
            if (events[i].event_type == oh::EventType::AppStart)
                return i + 1 < events.size() ? std::optional(events[i + 1]) : std::nullopt;
        return std::nullopt;
    }

    Sandbox sandbox_;
};

using Events = std::vector<oh::ChainEvent>;

Events cut_newest(Events events, size_t count) {
    events.resize(events.size() - count);
    return events;
}
Events cut_oldest(Events events, size_t count) { return Events(events.begin() + count, events.end()); }

TEST_F(KeptView, CutsAtEitherEndAreRecordedAtTheNextStartOrBeforeTheNextEvent) {
    enum class When { RunningThenClosed, Stopped, RunningThenVerified };
    struct Case {
        std::string name;
        When when;
        std::function<Events(Events)> cut;
        json data;            // members of the recording alert's data checked here
        std::string message;  // the verification's error in the run that finds it
    };
    const std::vector<Case> cases = {
        {"two newest cut while running, closed with no command", When::RunningThenClosed,
         [](Events e) { return cut_newest(e, 2); },
         {{"chain", "cut"}, {"cut_ends", "newest"}, {"missing_events", 2}, {"found", "start"},
          {"last_known_sequence", 5}},
         "2 events up to #5 written before this start are missing"},
        {"two newest cut while stopped", When::Stopped, [](Events e) { return cut_newest(e, 2); },
         {{"chain", "cut"}, {"cut_ends", "newest"}, {"missing_events", 2}, {"found", "start"}},
         "2 events up to #5 written before this start are missing"},
        {"three oldest cut while running, closed with no command", When::RunningThenClosed,
         [](Events e) { return cut_oldest(e, 3); },
         {{"chain", "cut"}, {"cut_ends", "oldest"}, {"missing_events", 3}, {"found", "start"},
          {"oldest_known_sequence", 0}},
         "the oldest 3 events from #0 are missing"},
        {"three oldest cut while stopped", When::Stopped, [](Events e) { return cut_oldest(e, 3); },
         {{"chain", "cut"}, {"cut_ends", "oldest"}, {"missing_events", 3}, {"found", "start"}},
         "the oldest 3 events from #0 are missing"},
        {"three oldest cut while running, found by the next command", When::RunningThenVerified,
         [](Events e) { return cut_oldest(e, 3); },
         {{"chain", "cut"}, {"cut_ends", "oldest"}, {"missing_events", 3}, {"found", "running"}},
         "the oldest 3 events from #0 are missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox_.data_dir());
        fs::remove_all(sandbox_.root() / "docs");
        {
            HostProcess host(sandbox_);
            protect_and_scan(host);
            ASSERT_EQ(chain_events().size(), 6u);
            if (c.when == When::Stopped) {
                ASSERT_EQ(host.finish(), 0);
                write_events(c.cut(chain_events()));
            } else {
                write_events(c.cut(chain_events()));
                if (c.when == When::RunningThenVerified) {
                    const json verification = value_of(host, "verify_event_chain");
                    EXPECT_EQ(verification["valid"], false);
                    EXPECT_EQ(verification["errors"], json::array({c.message}));
                    // Recorded before the verification's own event.
                    const Events events = chain_events();
                    ASSERT_GE(events.size(), 2u);
                    const oh::ChainEvent& alert = events[events.size() - 2];
                    EXPECT_EQ(alert.message, "Event chain cut: " + c.message);
                    ASSERT_TRUE(alert.data);
                    for (const auto& [key, value] : c.data.items()) EXPECT_EQ((*alert.data)[key], value) << key;
                    EXPECT_EQ(events.back().event_type, oh::EventType::ChainVerified);
                }
                ASSERT_EQ(host.finish(), 0);
            }
        }
        HostProcess host(sandbox_);
        value_of(host, "get_settings");  // the start is over
        if (c.when != When::RunningThenVerified) {
            const std::optional<oh::ChainEvent> alert = after_newest_start();
            ASSERT_TRUE(alert) << read_bytes(chain_file());
            EXPECT_EQ(alert->event_type, oh::EventType::SecurityAlert);
            EXPECT_EQ(alert->severity, oh::Severity::Critical);
            EXPECT_EQ(alert->message, "Event chain cut: " + c.message);
            ASSERT_TRUE(alert->data);
            for (const auto& [key, value] : c.data.items()) EXPECT_EQ((*alert->data)[key], value) << key;
            // The facts the page draws say the same.
            const json chain_facts = value_of(host, "initialize")["facts"]["chain"];
            EXPECT_EQ(chain_facts["start_finding"], "cut");
            EXPECT_EQ(chain_facts["recorded_finding"]["kind"], "cut");
            EXPECT_EQ(chain_facts["recorded_finding"]["event_id"], alert->id);
            EXPECT_EQ(chain_facts["intact"], false);
            const json verification = value_of(host, "verify_event_chain");
            EXPECT_EQ(verification["valid"], false);
            EXPECT_EQ(verification["errors"], json::array({c.message}));
            EXPECT_EQ(value_of(host, "initialize")["state"]["event_chain_valid"], false);
        } else {
            // Recorded once, in the run that found it; the chain links up again.
            EXPECT_EQ(value_of(host, "verify_event_chain")["valid"], true);
        }
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST_F(KeptView, AViewEditedOrDeletedBesideAChainIsRecorded) {
    struct Case {
        std::string name;
        std::function<void(KeptView&)> meanwhile;
        json data;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"view deleted", [](KeptView& t) { fs::remove(t.view_file()); },
         {{"chain", "view_missing"}, {"chain_length", 6}},
         "Event chain view was missing at start"},
        {"view's count edited",
         [](KeptView& t) {
             json view = json::parse(read_bytes(t.view_file()));
             view["count"] = 4;
             write_bytes(t.view_file(), view.dump(2));
         },
         {{"chain", "view_unreadable"}, {"chain_length", 6}, {"error", "invalid signature"}},
         "Event chain view was unreadable at start: invalid signature"},
        {"view and chain cut alike, the view's signature dropped",
         [](KeptView& t) {
             Events events = cut_newest(t.chain_events(), 2);
             t.write_events(events);
             json view = json::parse(read_bytes(t.view_file()));
             view["count"] = 4;
             view["newest"] = {{"id", events.back().id}, {"sequence", 3}, {"hash", events.back().hash}};
             view["signature"] = nullptr;
             write_bytes(t.view_file(), view.dump(2));
         },
         {{"chain", "view_unreadable"}, {"chain_length", 4}, {"error", "invalid signature"}},
         "Event chain view was unreadable at start: invalid signature"},
        {"view not JSON", [](KeptView& t) { write_bytes(t.view_file(), "{"); },
         {{"chain", "view_unreadable"}, {"chain_length", 6}},
         "Event chain view was unreadable at start: not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sandbox_.data_dir());
        fs::remove_all(sandbox_.root() / "docs");
        {
            HostProcess host(sandbox_);
            protect_and_scan(host);
            ASSERT_EQ(host.finish(), 0);
        }
        ASSERT_TRUE(fs::exists(view_file()));
        c.meanwhile(*this);
        HostProcess host(sandbox_);
        value_of(host, "get_settings");
        const std::optional<oh::ChainEvent> alert = after_newest_start();
        ASSERT_TRUE(alert) << read_bytes(chain_file());
        EXPECT_EQ(alert->severity, oh::Severity::Critical);
        EXPECT_EQ(alert->message, c.message);
        ASSERT_TRUE(alert->data);
        for (const auto& [key, value] : c.data.items()) EXPECT_EQ((*alert->data)[key], value) << key;
        EXPECT_EQ(value_of(host, "initialize")["facts"]["chain"]["start_finding"], c.data["chain"]);
        const json verification = value_of(host, "verify_event_chain");
        EXPECT_EQ(verification["valid"], false);
        EXPECT_EQ(host.finish(), 0);
        // The view is written again with the chain: the next start finds nothing.
        HostProcess next(sandbox_);
        value_of(next, "get_settings");
        EXPECT_EQ(after_newest_start(), std::nullopt) << read_bytes(chain_file());
        EXPECT_EQ(next.finish(), 0);
    }
}

// A data folder from before the kept view: a chain no start of this program
// wrote into, and no view. Its first start writes one and records nothing.
TEST_F(KeptView, AChainFromBeforeTheViewStartsWithoutAFinding) {
    fs::create_directories(sandbox_.data_dir());
    {
        oh::SystemClock clock;
        oh::EventChain chain(chain_file(), 1000);
        ASSERT_TRUE(chain.add_event(oh::EventType::AppStart, oh::Severity::Info, "Ostrivan Halvek started",
                                    json{{"version", "1.0.0"}}, nullptr, clock));
        ASSERT_TRUE(chain.add_event(oh::EventType::SettingsChanged, oh::Severity::Info, "Settings updated",
                                    std::nullopt, nullptr, clock));
    }
    fs::remove(view_file());
    HostProcess host(sandbox_);
    value_of(host, "get_settings");
    EXPECT_EQ(after_newest_start(), std::nullopt) << read_bytes(chain_file());
    EXPECT_TRUE(fs::exists(view_file()));
    EXPECT_EQ(host.finish(), 0);
}

// A start that finds the chain missing writes its start event and that finding
// together: a write that fails leaves neither, so the next start finds the
// chain missing again instead of a chain that began anew.
TEST_F(KeptView, AStartsEventNeverLandsWithoutItsFinding) {
    {
        HostProcess host(sandbox_);
        protect_and_scan(host);
        ASSERT_EQ(host.finish(), 0);
    }
    fs::remove(chain_file());
    {
        // Room for the start event alone, not for it and the alert.
        HostProcess host(sandbox_, [] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{900, 900};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        value_of(host, "get_settings");
        ASSERT_EQ(host.finish(), 0);
    }
    if (fs::exists(chain_file())) {
        const Events events = chain_events();
        ASSERT_GE(events.size(), 2u) << "the start event landed alone";
        EXPECT_EQ(events[1].message, "Event chain was missing at start");
    }
    HostProcess host(sandbox_);
    value_of(host, "get_settings");
    const Events events = chain_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, oh::EventType::AppStart);
    EXPECT_EQ(events[1].message, "Event chain was missing at start");
    EXPECT_EQ(events[1].data, (json{{"chain", "missing"}, {"scanned_folders", 1}}));
    EXPECT_EQ(host.finish(), 0);
}

// The report checks the chain it reads as Verify does: one event's message
// edited, after a verification that passed or while the program was stopped.
TEST_F(KeptView, AReportOnAnEditedChainSaysItIsNotValid) {
    const fs::path report = sandbox_.root() / "report.json";
    sandbox_.set_environment("OSTRIVAN_TEST_SAVE_PATH", report.string());
    const auto edit_one_message = [&] {
        Events events = chain_events();
        ASSERT_GE(events.size(), 4u);
        events[2].message += " (edited)";
        write_events(events);
    };
    {
        HostProcess host(sandbox_);
        protect_and_scan(host);
        EXPECT_EQ(value_of(host, "verify_event_chain")["valid"], true);
        value_of(host, "export_report", {{"format", "json"}});
        EXPECT_EQ(json::parse(read_bytes(report))["event_chain_valid"], true);
        edit_one_message();
        value_of(host, "export_report", {{"format", "json"}});
        EXPECT_EQ(json::parse(read_bytes(report))["event_chain_valid"], false);
        ASSERT_EQ(host.finish(), 0);
    }
    fs::remove_all(sandbox_.data_dir());
    fs::remove_all(sandbox_.root() / "docs");
    {
        HostProcess host(sandbox_);
        protect_and_scan(host);
        ASSERT_EQ(host.finish(), 0);
    }
    edit_one_message();
    HostProcess host(sandbox_);
    value_of(host, "export_report", {{"format", "json"}});
    EXPECT_EQ(json::parse(read_bytes(report))["event_chain_valid"], false);
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
