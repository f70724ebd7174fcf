// The chain file loader and verification on arbitrary file content. The input
// is written as event_chain.json in a private folder and loaded as the program
// does; verification (with and without a key), the statistics and the page's
// summaries must hold on whatever loads. A chain that verifies must still
// verify after one more append, and the rewritten file must load back as
// exactly the chain in memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/crypto/signing_key.h"
#include "core/events/event_chain.h"
#include "core/text/clock.h"
#include "fuzz_support.h"

namespace {

using namespace oh;
namespace fs = std::filesystem;

const fs::path& chain_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "oh-fuzz-chain-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fuzz::fail("no private folder for the chain file");
        std::atexit([] { std::error_code ignored; fs::remove_all(chain_folder(), ignored); });
        return fs::path(pattern);
    }();
    return folder;
}

const SigningKey& fixed_key() {
    static const SigningKey key = [] {
        SigningKey::Seed seed{};
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<uint8_t>(i * 7 + 1);
        return signing_key_from_bytes(seed);
    }();
    return key;
}

void check_verification(const EventChain& chain, const SigningKey* key) {
    const ChainVerification check = chain.verify(key);
    fuzz::require(check.total_events == chain.events().size(), "verification counts another chain");
    fuzz::require(check.verified_events <= check.total_events, "more verified events than events");
    fuzz::require(check.valid == check.errors.empty(), "validity and errors disagree");
    fuzz::require(check.valid == !check.first_invalid_sequence.has_value(), "validity and first invalid disagree");
    (void)check.to_json();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& folder = chain_folder();
    const fs::path file = folder / EventChain::file_name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Sometimes the limit is exactly the chain's length, which is what
    // trimming leaves and what verification treats apart.
    auto loaded = EventChain::load(folder, 10000);
    if (!loaded) {
        fuzz::require(!loaded.error().display().empty(), "a failure without text");
        return 0;
    }
    const uint64_t limit = size % 3 == 0 && !loaded->events().empty() ? loaded->events().size() : 10000;
    EventChain chain(file, limit, loaded->events());

    check_verification(chain, nullptr);
    check_verification(chain, &fixed_key());
    (void)chain.stats().to_json();
    std::vector<const ChainEvent*> picked;
    for (const ChainEvent& event : chain.events()) picked.push_back(&event);
    (void)EventSummary::list_to_json(summarize_events(picked));

    if (!chain.verify(nullptr).valid) return 0;
    SystemClock clock;
    auto appended = chain.add_event(EventType::Info, Severity::Info, "fuzz append", nlohmann::json{{"k", 1}},
                                    nullptr, clock);
    fuzz::require(appended.has_value(), "append to a valid chain failed", appended ? "" : appended.error().display());
    fuzz::require(chain.verify(nullptr).valid, "a valid chain no longer verifies after an append");
    auto reloaded = EventChain::load(folder, limit);
    fuzz::require(reloaded.has_value(), "the rewritten chain does not load");
    fuzz::require(reloaded->events() == chain.events(), "the rewritten chain loads as another chain");
    return 0;
}
