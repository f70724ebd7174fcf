// The event chain at its default history limit of 10,000 events: loading the
// file, one append (load, append, atomic rewrite), and a full verification with
// signatures, beside two references measured in the same run:
//   - nlohmann::json parsing and pretty-dumping the same file text;
//   - Ed25519 verifications per second, from `openssl speed -seconds 1 ed25519`
//     when the tool is there, else measured in-process with libcrypto.
// Goals: one append <= 0.5 x nlohmann parse-and-dump; a full verification
// < 2 x (10,000 / Ed25519 verifications per second). Also timed: one page of
// get_events through the command (load, page of summaries, statistics, reply
// text) after a verification in the same run, against the bare load.
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "commands/dispatcher.h"
#include "commands/shared_state.h"
#include "core/crypto/random.h"
#include "core/crypto/signing_key.h"
#include "core/events/event_chain.h"
#include "core/io/atomic_file.h"
#include "core/text/clock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::median_seconds;
constexpr uint64_t kEvents = 10'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Events shaped like the program's own (a mix of kinds, small data objects),
// linked and signed; written once, as 10,000 appends would leave the file.
std::vector<oh::ChainEvent> make_events(const oh::SigningKey& key) {
    using oh::EventType;
    const EventType kinds[] = {EventType::ScanStarted, EventType::SecurityAlert, EventType::ScanCompleted,
                               EventType::PathAdded, EventType::ChainVerified};
    std::vector<oh::ChainEvent> events;
    events.reserve(kEvents);
    oh::DateTime time = oh::DateTime::from_civil(2026, 1, 14, 10, 0, 0, 123'456'700);
    for (uint64_t i = 0; i < kEvents; ++i) {
        oh::ChainEvent event;
        event.id = oh::uuid_v4();
        event.sequence = i;
        time.seconds += 7;
        event.timestamp = time;
        event.event_type = kinds[i % std::size(kinds)];
        event.severity = oh::Severity::Info;
        event.message = "Scan completed: 3 paths, " + std::to_string(i * 13 % 5000) + " total files";
        event.data = nlohmann::json{{"compromised", i % 2 == 0},
                                    {"path", "/home/user/Documents/project-" + std::to_string(i % 40)},
                                    {"paths_scanned", 3}};
        if (!events.empty()) event.prev_hash = events.back().hash;
        event.hash = event.compute_hash();
        event.signature = key.sign_base64(event.hash);
        events.push_back(std::move(event));
    }
    return events;
}

// verify/s from the last number on openssl speed's Ed25519 line; 0 if unavailable.
double openssl_speed_verifications_per_second() {
    FILE* pipe = popen("openssl speed -seconds 1 ed25519 2>/dev/null", "r");
    if (pipe == nullptr) return 0;
    char line[512];
    double per_second = 0;
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (text.find("Ed25519") == std::string::npos || text.find("EdDSA") == std::string::npos) continue;
        const size_t end = text.find_last_not_of(" \n\r\t");
        const size_t start = text.find_last_of(' ', end);
        if (end != std::string::npos && start != std::string::npos) {
            per_second = std::strtod(text.substr(start + 1, end - start).c_str(), nullptr);
        }
    }
    pclose(pipe);
    return per_second;
}

// The same measure in-process: one-shot EVP_DigestVerify over a 64-byte message.
double in_process_verifications_per_second(const oh::SigningKey& key) {
    const std::string message(64, 'a');
    const oh::SigningKey::Signature signature =
        key.sign({reinterpret_cast<const uint8_t*>(message.data()), message.size()});
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.public_key().data(), 32);
    uint64_t count = 0;
    auto start = Clock::now();
    while (seconds_since(start) < 0.5) {
        for (int i = 0; i < 100; ++i, ++count) {
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey);
            if (EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                 reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
                std::fprintf(stderr, "reference verification failed\n");
                std::exit(1);
            }
            EVP_MD_CTX_free(ctx);
        }
    }
    const double elapsed = seconds_since(start);
    EVP_PKEY_free(pkey);
    return static_cast<double>(count) / elapsed;
}

// The ports a get_events call never reaches.
class NoDialogs final : public oh::Dialogs {
public:
    std::optional<std::string> pick_folder(std::string_view) override { return std::nullopt; }
    std::optional<std::string> save_file(std::string_view, std::string_view) override { return std::nullopt; }
};
class NoHttp final : public oh::HttpClient {
public:
    oh::HttpPostOutcome post_json(const std::string&, const std::string&) override { return {}; }
};
class NoAppFolder final : public oh::AppDataFolder {
public:
    std::expected<fs::path, std::string> locate() override { return std::unexpected(std::string("none")); }
};

struct EventPages {
    double newest = 0;  // the default page: the 50 newest
    double middle = 0;  // offset 5,000, limit 50
};

// get_events as the page calls it, on a run that has verified the chain once.
EventPages time_event_pages(const fs::path& dir) {
    oh::AppState state;
    state.data_dir = dir;
    state.settings.max_event_history = kEvents;
    NoDialogs dialogs;
    NoHttp http;
    oh::SystemClock clock;
    NoAppFolder app_folder;
    oh::Dispatcher dispatcher(std::make_shared<oh::SharedState>(std::move(state)),
                              oh::Ports{dialogs, http, clock, app_folder});
    if (!dispatcher.run_now("verify_event_chain", oh::CommandArgs{nlohmann::json::object()}).ok) std::exit(1);
    const auto page = [&](nlohmann::json args) {
        oh::CommandReply reply = dispatcher.run_now("get_events", oh::CommandArgs{std::move(args)});
        if (!reply.ok || reply.text.size() < 1000) std::exit(1);
    };
    EventPages pages;
    pages.newest = median_seconds(9, [&] { page(nlohmann::json::object()); });
    pages.middle = median_seconds(9, [&] { page({{"offset", 5000}, {"limit", 50}}); });
    return pages;
}

}  // namespace

int main() {
    std::array<uint8_t, oh::SigningKey::kSeedSize> seed{};
    oh::fill_random(seed);
    const oh::SigningKey key = oh::signing_key_from_bytes(seed);

    std::string pattern = (fs::temp_directory_path() / "oh-bench-chain-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path file = dir / oh::EventChain::file_name;

    const std::vector<oh::ChainEvent> events = make_events(key);
    const std::string text = oh::chain_events_to_json_pretty(events);
    auto restore_file = [&] {
        if (!oh::write_file_atomic(file, text)) std::exit(1);
    };
    restore_file();
    std::printf("chain file: %llu events, %.2f MiB\n", static_cast<unsigned long long>(kEvents),
                static_cast<double>(text.size()) / (1024.0 * 1024.0));

    const double nlohmann_parse_dump = median_seconds(9, [&] {
        nlohmann::json parsed = nlohmann::json::parse(text);
        std::string dumped = parsed.dump(2);
        if (dumped.size() != text.size()) std::fprintf(stderr, "note: nlohmann's dump differs in size\n");
    });

    const double load = median_seconds(9, [&] {
        auto chain = oh::EventChain::load(dir, kEvents);
        if (!chain || chain->events().size() != kEvents) std::exit(1);
    });
    const double serialize = median_seconds(9, [&] {
        std::string written = oh::chain_events_to_json_pretty(events);
        if (written.size() != text.size()) std::exit(1);
    });
    // The whole of what an appending command does with the chain: load, append
    // (trimming the oldest at the limit) and rewrite the file atomically.
    oh::SystemClock clock;
    const double append = median_seconds(9, [&] {
        auto chain = oh::EventChain::load(dir, kEvents);
        if (!chain) std::exit(1);
        auto event = chain->add_event(oh::EventType::SettingsChanged, oh::Severity::Info, "Settings updated",
                                      std::nullopt, &key, clock);
        if (!event) std::exit(1);
    });
    restore_file();
    const EventPages pages = time_event_pages(dir);
    restore_file();

    auto loaded = oh::EventChain::load(dir, kEvents);
    if (!loaded) return 1;
    const double verify = median_seconds(3, [&] {
        oh::ChainVerification result = loaded->verify(&key);
        if (!result.valid || result.verified_events != kEvents) std::exit(1);
    });
    const double verify_unsigned = median_seconds(3, [&] {
        if (!loaded->verify().valid) std::exit(1);
    });

    double per_second = openssl_speed_verifications_per_second();
    const char* source = "openssl speed -seconds 1 ed25519";
    if (per_second <= 0) {
        per_second = in_process_verifications_per_second(key);
        source = "in-process EVP_DigestVerify";
    }
    const double verify_budget = 2.0 * static_cast<double>(kEvents) / per_second;

    std::printf("nlohmann::json parse + dump(2):  %8.2f ms\n", nlohmann_parse_dump * 1e3);
    std::printf("load (read + parse):             %8.2f ms\n", load * 1e3);
    std::printf("write text of 10,000 events:     %8.2f ms\n", serialize * 1e3);
    std::printf("load + append + atomic rewrite:  %8.2f ms  = %.2fx nlohmann (goal <= 0.5x)  %s\n", append * 1e3,
                append / nlohmann_parse_dump, append <= 0.5 * nlohmann_parse_dump ? "met" : "NOT MET");
    std::printf("get_events, 50 newest:           %8.2f ms  = %.2fx load\n", pages.newest * 1e3,
                pages.newest / load);
    std::printf("get_events, offset 5,000:        %8.2f ms  = %.2fx load\n", pages.middle * 1e3,
                pages.middle / load);
    std::printf("Ed25519 verifications/s:         %8.0f  (%s)\n", per_second, source);
    std::printf("verify, hashes and links only:   %8.2f ms\n", verify_unsigned * 1e3);
    std::printf("verify with signatures:          %8.2f ms  = %.2fx budget of %.2f ms  %s\n", verify * 1e3,
                verify / verify_budget, verify_budget * 1e3, verify < verify_budget ? "met" : "NOT MET");

    fs::remove_all(dir);
    return 0;
}
