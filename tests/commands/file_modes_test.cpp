// The data folder lists the names and hashes of the user's protected files: a
// new one, and every new file in it, is the user's alone, while a folder or
// file that already exists keeps the mode it has through every rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class FileModesTest : public CommandTest {
protected:
    void SetUp() override {
        // The usual mask, which alone would leave everything readable by others.
        old_mask_ = ::umask(022);
        CommandTest::SetUp();
        fs::remove_all(data_dir_);
        reload();
        id_ = protect(make_tree("docs", {{"a.txt", "a"}}));
        ok("scan_path", {{"pathId", id_}});
    }
    void TearDown() override {
        CommandTest::TearDown();
        ::umask(old_mask_);
    }

    std::vector<std::pair<std::string, mode_t>> modes() const {
        std::vector<std::pair<std::string, mode_t>> found;
        for (const fs::path& path : files())
            found.emplace_back(fs::relative(path, data_dir_).string(), mode_of(path));
        return found;
    }
    std::vector<fs::path> files() const {
        return {data_dir_,
                data_dir_ / "manifests",
                data_dir_ / "protected_paths.json",
                data_dir_ / "settings.json",
                data_dir_ / "event_chain.json",
                data_dir_ / "signing_key.bin",
                data_dir_ / "manifests" / (id_ + ".json")};
    }

    // Changes that rewrite every file but the signing key.
    void rewrite_everything() {
        nlohmann::json settings = ok("get_settings");
        settings["scan_interval_minutes"] = settings["scan_interval_minutes"].get<int>() + 1;
        ok("update_settings", {{"settings", settings}});
        write_text(root_ / "trees" / "docs" / "b.txt", "b");
        ok("scan_path", {{"pathId", id_}});
        ok("add_protected_path", {{"path", (root_ / "trees").string()}});
    }

    mode_t old_mask_ = 0;
    std::string id_;
};

TEST_F(FileModesTest, ANewDataFolderAndItsNewFilesArePrivate) {
    for (const fs::path& path : files()) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(mode_of(path), fs::is_directory(path) ? 0700u : 0600u);
    }
}

TEST_F(FileModesTest, ExistingModesAreLeftAlone) {
    // The modes a user (or an earlier version) gave them.
    for (const fs::path& path : files())
        ASSERT_EQ(::chmod(path.c_str(), fs::is_directory(path) ? 0750 : 0640), 0) << path;
    const auto before = modes();
    const std::string chain_before = read_text(data_dir_ / "event_chain.json");
    rewrite_everything();
    ASSERT_NE(read_text(data_dir_ / "event_chain.json"), chain_before) << "the chain was not rewritten";
    EXPECT_EQ(modes(), before);
    // A restart does not change them either.
    reload();
    EXPECT_EQ(modes(), before);
}

}  // namespace
}  // namespace oh::testing
