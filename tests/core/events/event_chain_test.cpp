// Loading and appending against real files in a temporary data directory, and
// the tampering of a chain file written by the code itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/crypto/signing_key.h"
#include "core/events/event_chain.h"
#include "core/fixed_clock.h"

namespace oh {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every seed byte gets the fill value; the default fill gives the chain's key, and 0x22 gives a
// different key.
SigningKey test_key(uint8_t fill = 0x11) {
    std::array<uint8_t, SigningKey::kSeedSize> seed{};
    seed.fill(fill);
    return signing_key_from_bytes(seed);
}

// Each test gets its own fresh temporary directory, removed in TearDown, so the chain file always
// starts absent.
class EventChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
        std::string pattern = (fs::temp_directory_path() / "oh-chain-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path chain_path() const { return dir_ / "event_chain.json"; }

    // Reads in binary so the comparison sees the exact bytes on disk.
    std::string read_chain_file() const {
        std::ifstream in(chain_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_chain_file(const std::string& text) const {
        std::ofstream out(chain_path(), std::ios::binary | std::ios::trunc);
        out << text;
    }

    EventChain load(uint64_t max_events = 10000) const {
        auto chain = EventChain::load(dir_, max_events);
        EXPECT_TRUE(chain.has_value()) << chain.error().display();
        // On failure the check is already recorded, and an empty chain at the same path lets the
        // test go on.
        return chain ? std::move(*chain) : EventChain(chain_path(), max_events);
    }

    // The display text of the failed load.
    std::string load_failure(const std::string& file_text) const {
        // A successful load returns a marker with the event count, so the compared text differs
        // from any error display.
        write_chain_file(file_text);
        auto chain = EventChain::load(dir_, 10000);
        if (chain) return "(loaded " + std::to_string(chain->events().size()) + " events)";
        return chain.error().display();
    }

    // Appends simple info events and returns them as appended.
    std::vector<ChainEvent> append(EventChain& chain, int count, const SigningKey* key = nullptr) {
        // Each event's data is {"n": i}. Only events that were actually added are returned, so a
        // failed append shortens the list.
        std::vector<ChainEvent> appended;
        for (int i = 0; i < count; ++i) {
            auto event = chain.add_event(EventType::Info, Severity::Info, "event " + std::to_string(i),
                                         json{{"n", i}}, key, clock_);
            EXPECT_TRUE(event.has_value()) << event.error().display();
            if (event) appended.push_back(*event);
        }
        return appended;
    }

    fs::path dir_;
    testing::FixedClock clock_;
};

// Collects the sequences in stored order, so trims and repeated sequences show up as a plain list.
std::vector<uint64_t> sequences(const EventChain& chain) {
    std::vector<uint64_t> out;
    for (const ChainEvent& event : chain.events()) out.push_back(event.sequence);
    return out;
}

TEST_F(EventChainTest, LoadingAMissingFileGivesAnEmptyChainAndCreatesNothing) {
    EventChain chain = load(25);
    EXPECT_TRUE(chain.events().empty());
    EXPECT_EQ(chain.file_path(), chain_path());
    EXPECT_EQ(chain.max_events(), 25u);
    // Loading alone never creates the file; the first append writes it.
    EXPECT_FALSE(fs::exists(chain_path()));
}

TEST_F(EventChainTest, FirstAppendCreatesTheFileWithOneUnsignedGenesisEvent) {
    EventChain chain = load();
    auto event = chain.add_event(EventType::AppStart, Severity::Info, "Ostrivan Halvek started",
                                 json{{"version", "1.0.0"}}, nullptr, clock_);
    ASSERT_TRUE(event.has_value()) << event.error().display();

    // The first event has sequence 0, no prev_hash and, without a key, no signature.
    EXPECT_EQ(event->sequence, 0u);
    EXPECT_FALSE(event->prev_hash);
    EXPECT_FALSE(event->signature);
    EXPECT_EQ(event->hash, event->compute_hash());
    // The hash text ends with the data written as "Some(...)" and the absent prev_hash written as
    // None.
    EXPECT_TRUE(event->hash_text().ends_with(":Some(Object {\"version\": String(\"1.0.0\")}):None"));
    // Index 14 of a 36-character UUID holds the version digit, which is 4 for a random UUID.
    ASSERT_EQ(event->id.size(), 36u);
    EXPECT_EQ(event->id[14], '4');

    // The file uses two-space indentation and a fixed member order, writes absent prev_hash and
    // signature as null, and has no newline after the closing bracket.
    EXPECT_EQ(read_chain_file(), "[\n"
                                 "  {\n"
                                 "    \"id\": \"" + event->id + "\",\n"
                                 "    \"sequence\": 0,\n"
                                 "    \"timestamp\": \"" + event->timestamp.to_rfc3339() + "\",\n"
                                 "    \"event_type\": \"app_start\",\n"
                                 "    \"severity\": \"info\",\n"
                                 "    \"message\": \"Ostrivan Halvek started\",\n"
                                 "    \"data\": {\n"
                                 "      \"version\": \"1.0.0\"\n"
                                 "    },\n"
                                 "    \"prev_hash\": null,\n"
                                 "    \"hash\": \"" + event->hash + "\",\n"
                                 "    \"signature\": null\n"
                                 "  }\n"
                                 "]");
    // Reloading gives back an event equal in every member, including the timestamp and the hash.
    EXPECT_EQ(load().events(), std::vector<ChainEvent>{*event});
}

TEST_F(EventChainTest, AppendsLinkToEachOtherAndEachRewritesTheFile) {
    EventChain chain = load();
    std::vector<ChainEvent> appended;
    for (int i = 0; i < 3; ++i) {
        appended.push_back(append(chain, 1).front());
        // Every append rewrites the file, so a load after each one sees all events added so far.
        EXPECT_EQ(load().events().size(), appended.size());
    }
    EXPECT_EQ(sequences(chain), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(appended[1].prev_hash, appended[0].hash);
    EXPECT_EQ(appended[2].prev_hash, appended[1].hash);
    EXPECT_NE(appended[0].id, appended[1].id);

    // A new load continues the chain from the stored last hash.
    EventChain reloaded = load();
    auto fourth = reloaded.add_event(EventType::ScanStarted, Severity::Info, "Integrity scan started",
                                     std::nullopt, nullptr, clock_);
    ASSERT_TRUE(fourth.has_value());
    // The reloaded chain continues from what is stored: the next sequence is 3 and prev_hash is
    // the last stored hash.
    EXPECT_EQ(fourth->sequence, 3u);
    EXPECT_EQ(fourth->prev_hash, appended[2].hash);
    EXPECT_TRUE(load().verify().valid);
}

TEST_F(EventChainTest, TrimmingKeepsTheNewestEventsUpToTheLimit) {
    EventChain first = load(3);
    append(first, 3);
    ASSERT_EQ(sequences(load(3)), (std::vector<uint64_t>{0, 1, 2}));

    EventChain chain = load(3);
    const std::string second_hash = chain.events()[1].hash;
    auto at_limit = chain.add_event(EventType::Info, Severity::Info, "fourth", std::nullopt, nullptr, clock_);
    ASSERT_TRUE(at_limit.has_value());
    EXPECT_EQ(at_limit->sequence, 3u);
    // The fourth event gets sequence 3, and the trim then drops sequence 0, leaving 1, 2 and 3.
    EXPECT_EQ(sequences(load(3)), (std::vector<uint64_t>{1, 2, 3}));

    auto again = chain.add_event(EventType::Info, Severity::Info, "fifth", std::nullopt, nullptr, clock_);
    ASSERT_TRUE(again.has_value());
    // Here the chain holds 3 events, so the new sequence is 3 again; the trim then leaves 2, 3 and
    // 3.
    EXPECT_EQ(again->sequence, 3u);  // the count before the append, which stays at the limit
    EventChain trimmed = load(3);
    EXPECT_EQ(sequences(trimmed), (std::vector<uint64_t>{2, 3, 3}));
    // Kept events are not changed: the new first one still links to a dropped one.
    EXPECT_EQ(trimmed.events().front().prev_hash, second_hash);
    // The head has a nonzero sequence, so its prev_hash is accepted as a trim, and the rest of the
    // chain links normally.
    EXPECT_TRUE(trimmed.verify().valid);
}

TEST_F(EventChainTest, ALimitOfZeroKeepsNothingButStillReturnsTheEvent) {
    EventChain chain = load(0);
    for (int i = 0; i < 2; ++i) {
        auto event = chain.add_event(EventType::SettingsChanged, Severity::Info, "Settings updated",
                                     std::nullopt, nullptr, clock_);
        ASSERT_TRUE(event.has_value());
        // With nothing kept, each event has sequence 0 and no prev_hash, and the file stays an
        // empty array.
        EXPECT_EQ(event->sequence, 0u);
        EXPECT_FALSE(event->prev_hash);
        EXPECT_EQ(event->hash, event->compute_hash());
        EXPECT_TRUE(chain.events().empty());
        EXPECT_EQ(read_chain_file(), "[]");
    }
}

TEST_F(EventChainTest, ALoweredLimitTrimsAtTheNextAppend) {
    EventChain chain = load();
    append(chain, 5);
    EventChain lowered = load(2);
    EXPECT_EQ(lowered.events().size(), 5u);  // loading never trims
    append(lowered, 1);
    // The append gives sequence 5 to the sixth event, then trims to the two newest of the six.
    EXPECT_EQ(sequences(load(2)), (std::vector<uint64_t>{4, 5}));
}

TEST_F(EventChainTest, SignedEventsCarryAnEd25519SignatureOverTheHexHash) {
    const SigningKey key = test_key();
    EventChain chain = load();
    ChainEvent event = append(chain, 1, &key).front();
    ASSERT_TRUE(event.signature);
    EXPECT_EQ(event.signature->size(), 88u);
    // The signature verifies over the hex hash text, using only the public key.
    EXPECT_TRUE(verify_signature_base64(key.public_key(), event.hash, *event.signature));
    // Ed25519 is deterministic: the same key signs the same hash the same way.
    EXPECT_EQ(*event.signature, key.sign_base64(event.hash));
    EXPECT_EQ(load().events().front().signature, event.signature);
}

TEST_F(EventChainTest, NullDataIsStoredAsAbsentSoItStillVerifies) {
    EventChain chain = load();
    // JSON null data is stored as absent, so the hash text written matches what a load of
    // "data":null reads.
    auto event = chain.add_event(EventType::Info, Severity::Info, "no data", json(nullptr), nullptr, clock_);
    ASSERT_TRUE(event.has_value());
    EXPECT_FALSE(event->data);
    EXPECT_TRUE(load().verify().valid);
}

TEST_F(EventChainTest, DataKeysAreStoredInByteOrder) {
    json data = json::object();
    data["path"] = "/home/u/docs";
    data["id"] = "p1";
    EventChain chain = load();
    // id was inserted after path but is written first, because keys are written in byte order.
    ASSERT_TRUE(chain.add_event(EventType::PathRemoved, Severity::Info,
                                "Removed protected path: /home/u/docs", data, nullptr, clock_));
    const std::string text = read_chain_file();
    EXPECT_NE(text.find("\"data\": {\n      \"id\": \"p1\",\n      \"path\": \"/home/u/docs\"\n    },"),
              std::string::npos)
        << text;
    EXPECT_TRUE(load().verify().valid);
}

// Whatever the data holds, the file must give back the value that was hashed.
TEST_F(EventChainTest, DataOfEveryKindReadsBackAsItWasHashed) {
    // The data covers floats, the largest unsigned and most negative signed 64-bit integers,
    // escapes, control and combining characters, and nested empty containers.
    const json data = json::parse(R"({
        "floats": [0.1, 60.0, -2.5, 1e20, 1.5e-7],
        "integers": [0, -7, 18446744073709551615, -9223372036854775808],
        "text": "tab\t quote\" back\\ e\u0301 nbsp\u00a0 \u0001 \u007f",
        "nested": {"b": [true, false, null, {}], "a": []}
    })");
    EventChain chain = load();
    auto event = chain.add_event(EventType::ScanCompleted, Severity::Warning,
                                 "Scan completed: 1 paths, 2 total files", data, nullptr, clock_);
    ASSERT_TRUE(event.has_value());
    EventChain reloaded = load();
    ASSERT_EQ(reloaded.events().size(), 1u);
    EXPECT_EQ(reloaded.events().front().data, data);
    // Equal hash text after reloading is what lets verify pass.
    EXPECT_EQ(reloaded.events().front().hash_text(), event->hash_text());
    EXPECT_TRUE(reloaded.verify().valid);
}

TEST_F(EventChainTest, BytesThatAreNotUtf8AreReplacedSoTheChainStaysReadable) {
    EventChain chain = load();
    // The invalid bytes appear in the message, in a data value and in a data key.
    auto event = chain.add_event(EventType::PathAdded, Severity::Info, "Added protected path: /tmp/bad\xff",
                                 json{{"path", "/tmp/bad\xff"}, {"k\xfe", 1}}, nullptr, clock_);
    ASSERT_TRUE(event.has_value());
    // Each invalid byte becomes U+FFFD (EF BF BD) before hashing, so the stored and the hashed
    // text agree.
    EXPECT_EQ(event->message, "Added protected path: /tmp/bad\xEF\xBF\xBD");
    EXPECT_EQ(event->data, (json{{"path", "/tmp/bad\xEF\xBF\xBD"}, {"k\xEF\xBF\xBD", 1}}));
    EventChain reloaded = load();
    ASSERT_EQ(reloaded.events().size(), 1u);
    EXPECT_EQ(reloaded.events().front(), *event);
    EXPECT_TRUE(reloaded.verify().valid);
}

TEST_F(EventChainTest, AFailedWriteReturnsTheErrorAndKeepsTheEventInMemory) {
    // A plain file is used as the data directory, so the chain file beneath it cannot be written.
    const fs::path not_a_folder = dir_ / "plain_file";
    std::ofstream(not_a_folder) << "x";
    auto chain = EventChain::load(not_a_folder, 10);
    ASSERT_TRUE(chain.has_value());
    auto event = chain->add_event(EventType::Info, Severity::Info, "lost", std::nullopt, nullptr, clock_);
    ASSERT_FALSE(event.has_value());
    EXPECT_EQ(event.error().kind(), AppError::Kind::Io);
    EXPECT_NE(event.error().message().find("(os error 20)"), std::string::npos) << event.error().message();
    // The failed write is returned as an Io error, but the event stays in the chain in memory.
    EXPECT_EQ(chain->events().size(), 1u);
}

// An append goes on from the text it last wrote instead of writing every
// event again; the file must still be byte for byte a whole rewrite's, through
// trimming at each limit and a failed write in between.
TEST_F(EventChainTest, AppendsWriteTheSameBytesAsAWholeRewrite) {
    const SigningKey key = test_key();
    const json nested = {{"changed_files", json::array({{{"change", "new"}, {"path", "a\"b\\c"}}})},
                         {"empty", json::object()},
                         {"list", json::array()}};
    // Limits 0, 1 and 2 trim at almost every append, 5 starts trimming at the sixth, and 10000
    // never trims.
    for (uint64_t limit : {0u, 1u, 2u, 5u, 10000u}) {
        SCOPED_TRACE(limit);
        fs::remove(chain_path());
        EventChain chain = load(limit);
        for (int i = 0; i < 7; ++i) {
            // Data is present for odd i, and events with i not divisible by 3 (1, 2, 4 and 5) are
            // signed.
            const std::optional<json> data = i % 2 ? std::optional<json>(nested) : std::nullopt;
            // The newline in the message checks string escaping in the text kept between appends.
            ASSERT_TRUE(chain.add_event(EventType::SecurityAlert, Severity::Critical,
                                        "event\n" + std::to_string(i), data, i % 3 ? &key : nullptr, clock_));
            // After every append the file must equal a fresh pretty print of all the events in
            // memory.
            ASSERT_EQ(read_chain_file(), chain_events_to_json_pretty(chain.events())) << "append " << i;
        }
    }
    // A chain read from another layout is written whole at its first append.
    write_chain_file(json::parse(read_chain_file()).dump());
    // Compact text was not written by this code, so the first append cannot extend it and writes
    // the whole file.
    EventChain compact = load();
    append(compact, 2);
    EXPECT_EQ(read_chain_file(), chain_events_to_json_pretty(compact.events()));
}

// The run hands each chain it held to the next load, which takes it only when
// the file holds exactly its bytes: an edit of one byte is read from the file.
TEST_F(EventChainTest, AKeptChainIsTakenOnlyWhenTheFileHoldsItsBytes) {
    // The cache holds a chain and the bytes it wrote. A load given the cache takes that chain only
    // if the file's bytes match.
    ChainStore cache;
    {
        auto chain = EventChain::load(dir_, 100, &cache);
        ASSERT_TRUE(chain);
        append(*chain, 3);
        // keep_in consumes the chain, so it is moved into the cache.
        std::move(*chain).keep_in(cache);
    }
    auto again = EventChain::load(dir_, 100, &cache);
    ASSERT_TRUE(again);
    // The chain taken from the cache must match a plain load event for event.
    EXPECT_EQ(again->events(), load().events());
    append(*again, 1);
    std::move(*again).keep_in(cache);
    EXPECT_EQ(read_chain_file(), chain_events_to_json_pretty(load().events()));

    // The same length, one message changed: the file is what counts.
    std::string text = read_chain_file();
    const size_t at = text.find("event 0");
    ASSERT_NE(at, std::string::npos);
    // Offset 6 is the digit in "event 0", so the file keeps its length while its bytes change.
    text[at + 6] = '9';
    write_chain_file(text);
    auto edited = EventChain::load(dir_, 100, &cache);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->events()[0].message, "event 9");
    EXPECT_FALSE(edited->verify().valid);
    // What is kept is the chain before the edit, which no load can take now.
    EXPECT_FALSE(cache.take_if_same(text));
    EXPECT_GT(cache.kept_bytes(), 0u);
}

// ---- reading stored events ----------------------------------------------------

// One stored event in compact form with the given members replaced.
std::string stored_event(const std::string& replacements = "") {
    // Replacements go just before the closing brace, so added members follow signature.
    std::string event = R"({"id":"e1","sequence":1,"timestamp":"2026-01-14T10:23:45Z","event_type":"info",)"
                        R"("severity":"info","message":"m","data":null,"prev_hash":null,"hash":"h","signature":null)";
    return event + replacements + "}";
}

TEST_F(EventChainTest, StoredEventsAreReadWithTheRecordRules) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const ChainEvent&)> check;
    };
    const Case cases[] = {
        {"null data is absent", "[" + stored_event() + "]",
         [](const ChainEvent& e) {
             // A stored data of null loads as absent data.
             EXPECT_FALSE(e.data);
             // The hash text ends with the message, then None for data and None for prev_hash.
             EXPECT_TRUE(e.hash_text().ends_with(":m:None:None"));
         }},
        {"missing optional members are absent",
         R"([{"id":"e1","sequence":1,"timestamp":"2026-01-14T10:23:45Z","event_type":"info","severity":"info",)"
         R"("message":"m","hash":"h"}])",
         [](const ChainEvent& e) {
             EXPECT_FALSE(e.data);
             EXPECT_FALSE(e.prev_hash);
             EXPECT_FALSE(e.signature);
         }},
        {"unknown keys are skipped", "[" + stored_event(R"(,"extra":{"deep":[1,2]})") + "]",
         [](const ChainEvent& e) { EXPECT_EQ(e.id, "e1"); }},
        {"enumerations in object form",
         R"([{"id":"e1","sequence":1,"timestamp":"2026-01-14T10:23:45Z","event_type":{"scan_started":null},)"
         R"("severity":{"critical":null},"message":"m","hash":"h"}])",
         [](const ChainEvent& e) {
             EXPECT_EQ(e.event_type, EventType::ScanStarted);
             EXPECT_EQ(e.severity, Severity::Critical);
         }},
        {"array form of ten members",
         R"([["e1",4,"2026-01-14T12:00:00+02:00","manifest_signed","error","m",{"b":1,"a":[true]},"p","h",""]])",
         [](const ChainEvent& e) {
             // The array form lists ten members by position, in the same order as the object form.
             EXPECT_EQ(e.sequence, 4u);
             // A time of 12:00 at +02:00 is kept as 10:00 UTC.
             EXPECT_EQ(e.timestamp, DateTime::from_civil(2026, 1, 14, 10, 0, 0));
             EXPECT_EQ(e.event_type, EventType::ManifestSigned);
             EXPECT_EQ(e.severity, Severity::Error);
             EXPECT_EQ(e.hash_text(),
                       "e1:4:2026-01-14 10:00:00 UTC:ManifestSigned:Error:m:"
                       "Some(Object {\"a\": Array [Bool(true)], \"b\": Number(1)}):Some(\"p\")");
             // An empty signature string loads as a present, empty signature, not as an absent
             // one.
             EXPECT_EQ(e.signature, "");
         }},
        {"a hash that does not match loads without complaint", "[" + stored_event() + "]",
         [](const ChainEvent& e) {
             EXPECT_EQ(e.hash, "h");
             // Loading never checks hashes; only verify does.
             EXPECT_NE(e.compute_hash(), "h");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_chain_file(c.file);
        auto chain = EventChain::load(dir_, 10000);
        ASSERT_TRUE(chain.has_value()) << chain.error().display();
        ASSERT_EQ(chain->events().size(), 1u);
        c.check(chain->events().front());
    }
}

TEST_F(EventChainTest, UnknownKeysAreGoneAfterTheNextAppend) {
    // The unknown member loads without complaint.
    write_chain_file("[" + stored_event(R"(,"extra":1)") + "]");
    EventChain chain = load();
    append(chain, 1);
    // A chain read from text it did not write is rewritten whole, and the rewrite has no place for
    // unknown members.
    EXPECT_EQ(read_chain_file().find("extra"), std::string::npos);
    EXPECT_EQ(load().events().size(), 2u);
}

TEST_F(EventChainTest, RefusedChainFilesGiveTheReaderTexts) {
    // The variant names are listed in the order the error message gives them.
    const std::string names =
        "`app_start`, `app_shutdown`, `path_added`, `path_removed`, `scan_started`, `scan_completed`, "
        "`file_modified`, `file_added`, `file_deleted`, `settings_changed`, `chain_verified`, `security_alert`, "
        "`manifest_signed`, `info`";
    struct Case {
        const char* name;
        std::string file;
        std::string display;
    };
    // Each case shows the error text and the line and column where reading stopped.
    const Case cases[] = {
        {"empty file", "", "Serialization error: EOF while parsing a value at line 1 column 0"},
        {"not an array", "{}", "Serialization error: invalid type: map, expected a sequence at line 1 column 0"},
        {"an event of the wrong type", "[5]",
         "Serialization error: invalid type: integer `5`, expected struct ChainEvent at line 1 column 2"},
        {"a member of the wrong type", R"([{"id":"e1","sequence":"1"}])",
         "Serialization error: invalid type: string \"1\", expected u64 at line 1 column 26"},
        {"a negative sequence", R"([{"id":"e1","sequence":-1}])",
         "Serialization error: invalid value: integer `-1`, expected u64 at line 1 column 25"},
        {"an unknown kind", R"([{"event_type":"App_start"}])",
         "Serialization error: unknown variant `App_start`, expected one of " + names + " at line 1 column 26"},
        {"an unknown severity", R"([{"severity":"fatal"}])",
         "Serialization error: unknown variant `fatal`, expected one of `info`, `warning`, `error`, `critical` at "
         "line 1 column 20"},
        {"a repeated key", "[" + stored_event(R"(,"message":"m")") + "]",
         "Serialization error: duplicate field `message` at line 1 column 178"},
        {"a missing member", R"([{"id":"e1","sequence":1,"timestamp":"2026-01-14T10:23:45Z","event_type":"info",)"
                             R"("severity":"info","message":"m"}])",
         "Serialization error: missing field `hash` at line 1 column 112"},
        {"a short array form", R"([["e1",1,"2026-01-14T10:23:45Z","info","info","m",null,null,"h"]])",
         "Serialization error: invalid length 9, expected struct ChainEvent with 10 elements at line 1 column 64"},
        {"a long array form", R"([["e1",1,"2026-01-14T10:23:45Z","info","info","m",null,null,"h",null,1]])",
         "Serialization error: trailing characters at line 1 column 70"},
        {"trailing characters", "[] x", "Serialization error: trailing characters at line 1 column 4"},
        {"not UTF-8", "[\"\xff\"]", "IO error: stream did not contain valid UTF-8"},
    };
    // Each file is written, then loaded with the same limit, and its display text is compared.
    for (const Case& c : cases) EXPECT_EQ(load_failure(c.file), c.display) << c.name;
}

TEST_F(EventChainTest, AChainPathThatIsAFolderCannotBeLoaded) {
    // A directory at the chain path fails the load with an Io error, not a serialization error.
    fs::create_directory(chain_path());
    auto chain = EventChain::load(dir_, 10);
    ASSERT_FALSE(chain.has_value());
    EXPECT_EQ(chain.error().kind(), AppError::Kind::Io);
}

// ---- tampering with a stored chain ---------------------------------------------

// A chain of four signed events written by add_event; each row edits the stored
// JSON as an attacker or a damaged disk would, then loads and verifies it with
// and without the state's key.
TEST_F(EventChainTest, TamperedChainFilesAreReported) {
    // Four signed events are written and their file text is kept, so every row starts from the
    // same bytes.
    const SigningKey key = test_key();
    EventChain written = load();
    const std::vector<ChainEvent> original = append(written, 4, &key);
    const std::string pristine = read_chain_file();
    const SigningKey forger = test_key(0x22);

    // What an attacker without the key can do: recompute the edited event's hash.
    auto rehash = [](json& event) {
        // The edited event is parsed with the load rules, so its recomputed hash is exactly the
        // one verify will compute.
        auto parsed = chain_events_from_json("[" + event.dump() + "]");
        ASSERT_TRUE(parsed.has_value());
        event["hash"] = parsed->front().compute_hash();
    };
    using Expected = std::vector<std::pair<int, std::string>>;  // index into `original`, problem
    // Each row lists, with and without the key, the original events expected to fail and their
    // problems, in order.
    struct Row {
        const char* name;
        std::function<void(json&)> tamper;
        uint64_t load_limit;
        Expected without_key;
        Expected with_key;
    };
    const Row rows[] = {
        {"untouched", [](json&) {}, 10000, {}, {}},
        {"edited message", [](json& c) { c[1]["message"] = "forged"; }, 10000,
         {{1, "Hash verification failed"}}, {{1, "Hash verification failed"}}},
        {"edited and re-hashed middle event",
         [&](json& c) {
             // The rehashed event passes its own hash check; without the key only event 2's link
             // to it shows the change.
             c[1]["message"] = "forged";
             rehash(c[1]);
         },
         10000, {{2, "Chain link broken - prev_hash mismatch"}},
         {{1, "Signature verification failed"}, {2, "Chain link broken - prev_hash mismatch"}}},
        {"edited and re-hashed last event",
         [&](json& c) {
             // Nothing links after the last event, so only its signature, made for the old hash,
             // reveals the edit.
             c[3]["message"] = "forged";
             rehash(c[3]);
         },
         10000, {}, {{3, "Signature verification failed"}}},
        {"deleted middle event", [](json& c) { c.erase(1); }, 10000,
         {{2, "Chain link broken - prev_hash mismatch"}}, {{2, "Chain link broken - prev_hash mismatch"}}},
        // A head cut looks exactly like a trim, at whatever limit.
        {"deleted first event", [](json& c) { c.erase(0); }, 10000, {}, {}},
        {"first event given a prev_hash and re-hashed",
         [&](json& c) {
             // A prev_hash on the event of sequence 0 is rejected, and rehashing it breaks event
             // 1's link as well.
             c[0]["prev_hash"] = std::string(64, 'a');
             rehash(c[0]);
         },
         10000, {{0, "Genesis event has prev_hash"}, {1, "Chain link broken - prev_hash mismatch"}},
         {{0, "Genesis event has prev_hash"}, {1, "Chain link broken - prev_hash mismatch"}}},
        {"forged signature", [&](json& c) { c[2]["signature"] = forger.sign_base64(c[2]["hash"].get<std::string>()); },
         10000, {}, {{2, "Signature verification failed"}}},
        {"stripped signature", [](json& c) { c[2]["signature"] = nullptr; }, 10000, {},
         {{2, "Signature verification failed"}}},
        // What trimming leaves: the oldest event gone and the chain at its limit.
        {"trimmed chain at its limit", [](json& c) { c.erase(0); }, 3, {}, {}},
        {"fully re-hashed forged chain",
         [&](json& c) {
             // Every link is rebuilt, so hashes and links all pass; only the signatures on events
             // 1–3, made for the old hashes, fail.
             c[1]["message"] = "forged";
             rehash(c[1]);
             for (int i = 2; i < 4; ++i) {
                 c[i]["prev_hash"] = c[i - 1]["hash"];
                 rehash(c[i]);
             }
         },
         10000, {},
         {{1, "Signature verification failed"}, {2, "Signature verification failed"},
          {3, "Signature verification failed"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The file is parsed afresh for every row, so edits never carry from one row to the next.
        json stored = json::parse(pristine);
        row.tamper(stored);
        // The indented dump differs from the chain's own layout, yet it loads the same events.
        write_chain_file(stored.dump(2));
        EventChain chain = load(row.load_limit);
        for (bool with_key : {false, true}) {
            const Expected& expected = with_key ? row.with_key : row.without_key;
            std::vector<std::string> messages;
            for (const auto& [index, problem] : expected) {
                // The original events have sequences 0–3, so an index into original also serves as
                // the sequence in the message.
                messages.push_back("Event " + original[index].id + " (seq " + std::to_string(index) + "): " + problem);
            }
            ChainVerification result = chain.verify(with_key ? &key : nullptr);
            EXPECT_EQ(result.errors, messages) << (with_key ? "with key" : "without key");
            EXPECT_EQ(result.valid, messages.empty());
            EXPECT_EQ(result.total_events, chain.events().size());
            // Each error stands for exactly one event, so verified events plus messages always add
            // up to the total.
            EXPECT_EQ(result.verified_events + messages.size(), result.total_events);
            // The first invalid sequence is the first expected index, which equals its sequence
            // here.
            EXPECT_EQ(result.first_invalid_sequence,
                      expected.empty() ? std::nullopt : std::optional<uint64_t>(expected.front().first));
        }
    }
}

}  // namespace
}  // namespace oh
