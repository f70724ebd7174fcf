// A manifest entry's stored name bytes must agree with its text and stay below
// its folder; a manifest holding any other value is malformed and stops the
// load, as a manifest that is not valid JSON does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/storage/app_state.h"
#include "core/storage/user_environment.h"

namespace oh {
namespace {

namespace fs = std::filesystem;
using testing::UserEnvironment;

// One row of the table: path and relative_path are the entry's text, raw_path is the name bytes
// stored beside it with each escaped byte written as %XX, and loads says whether AppState::load
// must accept the manifest.
struct RawPathCase {
    std::string name;
    std::string path;
    std::string relative_path;
    std::string raw_path;
    bool loads;
};

// Reads the file in binary mode, so a failing case can compare the manifest byte for byte with the
// text that was written.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each case writes a manifest with one ordinary entry and one entry whose raw_path is under test,
// then either loads it and finds raw_path unchanged or sees the load stop with a serialization
// error.
TEST(ManifestRawPath, OnlyBytesThatAgreeWithTheEntryLoad) {
    // Each entry's text carries this sequence where its raw_path holds an escaped byte such as
    // %FF.
    const std::string lossy = "\xEF\xBF\xBD";
    // Built with a count because a "\0" literal converted to std::string would stop at the NUL and
    // give an empty string.
    const std::string nul(1, '\0');
    // Only the first three rows load: a plain escape, one in a sub-folder, and %25 for a real
    // percent sign; every later row differs from its text or leaves the folder.
    const std::vector<RawPathCase> cases = {
        {"as the walk writes it", "/d/a" + lossy, "a" + lossy, "/d/a%FF", true},
        {"in a sub-folder", "/d/x" + lossy + "/b", "x" + lossy + "/b", "/d/x%FF/b", true},
        {"a real percent sign", "/d/5%" + lossy, "5%" + lossy, "/d/5%25%FF", true},
        {"escaped points", "/d/../" + lossy, "../" + lossy, "/d/%2E%2E/%FF", false},
        {"a parent piece", "/d/../" + lossy, "../" + lossy, "/d/../%FF", false},
        {"a current piece", "/d/./" + lossy, "./" + lossy, "/d/./%FF", false},
        {"leaving the folder under the same text", "/d/a" + lossy, "a" + lossy, "/d/../a%FF", false},
        {"an escaped separator", "/d/x/" + lossy, "x/" + lossy, "/d/x%2F%FF", false},
        {"an absolute path elsewhere", "/d/a" + lossy, "a" + lossy, "/etc/a%FF", false},
        {"an absolute relative part", "/d//etc" + lossy, "/etc" + lossy, "/d//etc%FF", false},
        {"lowercase hex", "/d/a" + lossy, "a" + lossy, "/d/a%ff", false},
        {"an escaped NUL", "/d/a" + nul + lossy, "a" + nul + lossy, "/d/a%00%FF", false},
        {"a NUL", "/d/a" + nul + lossy, "a" + nul + lossy, "/d/a" + nul + "%FF", false},
        {"another name", "/d/a" + lossy, "a" + lossy, "/d/b%FF", false},
        {"a relative path that is not the path's end", "/d/a" + lossy, "b" + lossy, "/d/a%FF", false},
        {"a name that is UTF-8 already", "/d/a.txt", "a.txt", "/d/a.txt", false},
        {"a stray percent sign", "/d/a" + lossy, "a" + lossy, "/d/a%F", false},
    };
    for (const RawPathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so the load sees only this case's manifest and nothing left
        // by an earlier row.
        UserEnvironment environment;
        // XDG_DATA_HOME is unset by UserEnvironment, so the data folder sits under HOME's
        // .local/share.
        const fs::path manifests =
            fs::path(environment.home().root()) / ".local/share/ostrivan/OstrivanHalvek/data/manifests";
        fs::create_directories(manifests);
        // The ordinary entry takes index 0, so the entry under test is index 1 in the loaded list.
        FileEntry plain{"/d/plain.txt",          "plain.txt",        std::string(64, 'a'), 1,
                        DateTime{1700000000, 0}, FileStatus::Unknown};
        FileEntry odd{c.path,    c.relative_path,         std::string(64, 'b'),
                      2,         DateTime{1700000000, 0}, FileStatus::Unknown,
                      c.raw_path};
        const std::string text = FileEntry::list_to_json_pretty({plain, odd});
        // The file name gives the manifest its key, which is why the loaded one is looked up as
        // "m1".
        std::ofstream(manifests / "m1.json", std::ios::binary) << text;

        Result<AppState> state = AppState::load();
        if (c.loads) {
            ASSERT_TRUE(state.has_value()) << state.error().display();
            EXPECT_EQ(state->manifests.at("m1").at(1).raw_path, c.raw_path);
            continue;
        }
        ASSERT_FALSE(state.has_value());
        EXPECT_TRUE(state.error().display().starts_with("Serialization error: invalid value: string "))
            << state.error().display();
        // A rejected manifest must stay on disk exactly as written, not be rewritten or removed by
        // the failed load.
        EXPECT_EQ(read(manifests / "m1.json"), text) << "the file is left as it is";
    }
}

}  // namespace
}  // namespace oh
