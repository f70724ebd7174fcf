// One call from the page as the command layer sees it: the argument payload, the
// reply, and the responder through which the call is answered exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace oh {

// The page's arguments: normally a parsed JSON value (an object keyed in byte
// order); a call may instead carry raw bytes, which no command accepts.
struct CommandArgs {
    nlohmann::json value = nlohmann::json::object();
    bool bytes_payload = false;

    static CommandArgs bytes() { return {nlohmann::json(), true}; }
};

// A command's answer: on success the reply value as compact JSON text, on
// failure the error text the page receives.
struct CommandReply {
    bool ok = false;
    std::string text;

    static CommandReply success(std::string json_text) { return {true, std::move(json_text)}; }
    static CommandReply failure(std::string message) { return {false, std::move(message)}; }

    friend bool operator==(const CommandReply&, const CommandReply&) = default;
};

// Answers one call. Copies share one "answered" flag: the first answer goes
// through, any later one is dropped with a line on standard error, so a page
// promise is never resolved twice.
class Responder {
public:
    using Sink = std::function<void(CommandReply)>;

    explicit Responder(Sink sink);

    void answer(CommandReply reply) const;
    void succeed(std::string json_text) const { answer(CommandReply::success(std::move(json_text))); }
    void fail(std::string message) const { answer(CommandReply::failure(std::move(message))); }

    bool answered() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace oh
