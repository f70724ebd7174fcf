// A temporary home for command tests: its own data directory, user folders and
// token folder, the real AppState loaded from there, and fake ports for the
// dialogs, HTTP and the clock. Commands run synchronously through run().
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.h"
#include "commands/ports.h"
#include "commands/shared_state.h"
#include "core/events/event_chain.h"
#include "core/fixed_clock.h"

namespace oh::testing {

namespace fs = std::filesystem;

// Stands in for the dialog port. Each call is recorded and answered with the preset answer, and
// while held the call blocks inside record(), so a test can act while a command is stuck in an
// open dialog.
class FakeDialogs final : public Dialogs {
public:
    // One recorded dialog opening; default_name stays empty for folder picks.
    struct Call {
        std::string kind;  // "folder" or "save"
        std::string title;
        std::string default_name;
    };

    // Returned unchanged to every pick_folder() or save_file() call; left unset, the fake answers
    // with nullopt.
    std::optional<std::string> folder_answer;
    std::optional<std::string> save_answer;

    // While held, a dialog stays "open" (blocks) until release_dialogs().
    void hold_dialogs() {
        std::lock_guard held(mutex_);
        holding_ = true;
    }
    // The flag is cleared under the lock before notifying, so a blocked record() woken by the
    // notify finds holding_ false and returns; the notify itself runs after the lock is dropped.
    void release_dialogs() {
        {
            std::lock_guard held(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }
    // Waits until a dialog has been opened (bounded).
    bool wait_until_open() {
        std::unique_lock held(mutex_);
        // The predicate checks for any recorded call, so a dialog opened before this wait began
        // still counts; false means nothing opened within 10 seconds.
        return opened_.wait_for(held, std::chrono::seconds(10), [&] { return !calls_.empty(); });
    }
    // Returns a copy taken under the lock, since a dialog thread may be appending at the same
    // time.
    std::vector<Call> calls() const {
        std::lock_guard held(mutex_);
        return calls_;
    }

    std::optional<std::string> pick_folder(std::string_view title) override {
        record({"folder", std::string(title), ""});
        return folder_answer;
    }
    std::optional<std::string> save_file(std::string_view title, std::string_view default_name) override {
        record({"save", std::string(title), std::string(default_name)});
        return save_answer;
    }

private:
    // The call is recorded and opened_ notified before waiting, so wait_until_open() wakes even
    // while this call stays blocked; released_.wait() gives up the mutex meanwhile, so calls() and
    // release_dialogs() can take it. When not held, the predicate is already true and this returns
    // at once.
    void record(Call call) {
        std::unique_lock held(mutex_);
        calls_.push_back(std::move(call));
        opened_.notify_all();
        released_.wait(held, [&] { return !holding_; });
    }

    // Mutable so the const calls() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable released_;
    std::vector<Call> calls_;
    bool holding_ = false;
};

// Records each request as a (url, body) pair and answers every request with the same preset
// outcome; unlike FakeDialogs it takes no lock.
class FakeHttp final : public HttpClient {
public:
    HttpPostOutcome answer;
    std::vector<std::pair<std::string, std::string>> requests;  // url, body

    HttpPostOutcome post_json(const std::string& url, const std::string& json_body) override {
        requests.emplace_back(url, json_body);
        return answer;
    }
};

// locate() fails with "no application folder" while folder is unset; CommandTest::SetUp sets it to
// root_/app but does not create it.
class FolderAt final : public AppDataFolder {
public:
    std::optional<fs::path> folder;
    std::expected<fs::path, std::string> locate() override {
        if (!folder) return std::unexpected(std::string("no application folder"));
        return *folder;
    }
};

inline void write_text(const fs::path& path, std::string_view text) {
    // Parents are created first, so nested names such as "sub/b.txt" work; the temporary stream is
    // closed at the end of the statement, so the file is complete when this returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class CommandTest : public ::testing::Test {
public:
    void SetUp() override {
        // The directory is named after the process id and the test name, so concurrent test
        // processes and different tests never share one; remove_all clears leftovers of an earlier
        // run with the same name.
        root_ = fs::temp_directory_path() /
                ("oh_commands_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // HOME and the XDG variables are pointed inside root_ before anything is loaded, so every
        // user-folder lookup stays in the temporary tree.
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        app_folder_.folder = root_ / "app";
        // Where AppState::load() looks, so start-up and direct loads agree.
        data_dir_ = root_ / "share" / "ostrivan" / "OstrivanHalvek" / "data";
        reload();
    }

    void TearDown() override {
        dispatcher_.reset();
        shared_.reset();
        std::error_code ignored;
        // Owner permissions are restored first so a test that stripped them cannot stop the
        // removal; the error_code overloads keep TearDown from throwing.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // A fresh state loaded from the data directory, as after a restart.
    void reload() {
        // On failure ASSERT_TRUE returns from reload() early, leaving the previous state and
        // dispatcher in place; on success the old dispatcher is replaced and destroyed.
        auto loaded = AppState::load_from(data_dir_);
        ASSERT_TRUE(loaded) << loaded.error().display();
        shared_ = std::make_shared<SharedState>(std::move(*loaded));
        dispatcher_ = std::make_unique<Dispatcher>(shared_, ports());
    }

    Ports ports() { return Ports{dialogs_, http_, clock_, app_folder_}; }

    CommandReply run(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return dispatcher_->run_now(name, CommandArgs{std::move(args)});
    }

    // Runs a command that must succeed and gives its reply parsed.
    nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        // Gives JSON null when the command failed, so callers can index the result without parsing
        // an error text; a successful reply that is not JSON makes parse() throw.
        CommandReply reply = run(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        if (!reply.ok) return nullptr;
        return nlohmann::json::parse(reply.text);
    }

    std::string error_of(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        CommandReply reply = run(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name << " unexpectedly answered " << reply.text;
        return reply.text;
    }

    std::vector<ChainEvent> chain_events() {
        // Reads the chain from disk with a limit of 100000, independent of the loaded state; a
        // load failure is reported and yields an empty list.
        auto chain = EventChain::load(data_dir_, 100000);
        EXPECT_TRUE(chain) << chain.error().display();
        return chain ? chain->events() : std::vector<ChainEvent>{};
    }

    // A directory of files for protecting: name -> content.
    fs::path make_tree(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // Trees live under root_/trees/<name>; an empty file list gives an empty directory.
        fs::path dir = root_ / "trees" / name;
        fs::create_directories(dir);
        for (const auto& [relative, content] : files) write_text(dir / relative, content);
        return dir;
    }

    // Adds a directory and gives the id of its entry.
    std::string protect(const fs::path& dir) {
        nlohmann::json entry = ok("add_protected_path", {{"path", dir.string()}});
        // An empty id means the add failed, because ok() returned null.
        return entry.is_object() ? entry["id"].get<std::string>() : std::string();
    }

    AppState& state() { return shared_->state; }

    fs::path root_;
    fs::path data_dir_;
    FakeDialogs dialogs_;
    FakeHttp http_;
    FixedClock clock_;
    FolderAt app_folder_;
    std::shared_ptr<SharedState> shared_;
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace oh::testing
