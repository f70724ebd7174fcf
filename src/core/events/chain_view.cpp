/*
 * Writes and reads event_chain_view.json: count, newest, oldest (null when absent) and a base64
 * signature over signed_text, or null without a key. read_chain_view returns Missing only when
 * lstat reports that the file does not exist. Every other failure gives Unreadable with a reason:
 * a read error, text that is not a JSON object, members missing or of the wrong kind, a count that
 * disagrees with the ends, or a failed signature. The signature is checked against signed_text
 * rebuilt from the parsed members.
 */
#include "core/events/chain_view.h"

#include <sys/stat.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/crypto/signing_key.h"
#include "core/io/atomic_file.h"

namespace oh {
namespace {

// "<length>:<text>" so that no two views share a signed text.
void append_framed(std::string& out, const std::string& text) {
    // Example: "abc" becomes "3:abc"; the length ends any doubt over where a member stops.
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

void append_known(std::string& out, const std::optional<KnownEvent>& known) {
    if (!known) {
        // A framed member always starts with a digit, so "-" cannot be read as one.
        out += "-;";
        return;
    }
    append_framed(out, known->id);
    // Sequence goes in as decimal text, framed like the strings.
    append_framed(out, std::to_string(known->sequence));
    append_framed(out, known->hash);
    out += ';';
}

nlohmann::json known_to_json(const std::optional<KnownEvent>& known) {
    // Absent becomes JSON null, which known_from_json reads back as nullopt.
    if (!known) return nullptr;
    return {{"id", known->id}, {"sequence", known->sequence}, {"hash", known->hash}};
}

std::optional<KnownEvent> known_from_json(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    // at() and get() throw json exceptions on a missing or mistyped member; read_chain_view
    // catches them.
    return KnownEvent{value.at("id").get<std::string>(), value.at("sequence").get<uint64_t>(),
                      value.at("hash").get<std::string>()};
}

}  // namespace

std::string ChainView::signed_text() const {
    // The prefix names the format; a view of count 0 signs "event_chain_view/1;1:0;-;-;".
    std::string text = "event_chain_view/1;";
    append_framed(text, std::to_string(count));
    text += ';';
    append_known(text, newest);
    append_known(text, oldest);
    return text;
}

Result<void> write_chain_view(const std::filesystem::path& data_dir, const ChainView& view,
                              const SigningKey* signing_key) {
    nlohmann::json file = {
        {"count", view.count},
        {"newest", known_to_json(view.newest)},
        {"oldest", known_to_json(view.oldest)},
        {"signature", signing_key ? nlohmann::json(signing_key->sign_base64(view.signed_text())) : nullptr},
    };
    return write_file_atomic(data_dir / ChainView::file_name, file.dump(2));
}

KeptView read_chain_view(const std::filesystem::path& data_dir, const SigningKey* signing_key) {
    const std::filesystem::path path = data_dir / ChainView::file_name;
    struct stat metadata {};
    // Default KeptView is Missing; other lstat errors fall through to the read, which reports
    // them.
    if (::lstat(path.c_str(), &metadata) != 0 && errno == ENOENT) return {};
    KeptView kept;
    // Set first, so each early return below reports Unreadable.
    kept.status = KeptView::Status::Unreadable;
    Result<std::string> text = read_text_file(path);
    if (!text) {
        kept.error = text.error().message();
        return kept;
    }
    // Exceptions are off here; bad text gives a discarded value instead.
    nlohmann::json file = nlohmann::json::parse(*text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) {
        kept.error = "not a JSON object";
        return kept;
    }
    ChainView view;
    std::optional<std::string> signature;
    try {
        view.count = file.at("count").get<uint64_t>();
        view.newest = known_from_json(file.at("newest"));
        view.oldest = known_from_json(file.at("oldest"));
        // The signature member must exist (at throws) but may be null.
        if (!file.at("signature").is_null()) signature = file.at("signature").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        kept.error = "members missing or of the wrong kind";
        return kept;
    }
    // Count 0 must go with both ends absent, and a count above 0 with both present; a newest
    // without an oldest is refused.
    if ((view.count == 0) != !view.newest || !view.newest != !view.oldest) {
        kept.error = "count and ends disagree";
        return kept;
    }
    // With a key, a null signature is as bad as a wrong one; without a key it is never read.
    if (signing_key && !(signature && signing_key->verify_base64(view.signed_text(), *signature))) {
        kept.error = "invalid signature";
        return kept;
    }
    kept.status = KeptView::Status::Read;
    kept.view = std::move(view);
    return kept;
}

}  // namespace oh
