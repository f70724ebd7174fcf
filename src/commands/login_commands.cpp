// login, logout and check_login. Holding the token file is what being logged in
// means; nothing reads the token back. No state lock: these never touch the state.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/login_transport.h"
#include "commands/wipe.h"
#include "core/io/atomic_file.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/protect/data_protection.h"
#include "core/text/utf8.h"

namespace oh {

namespace {

// Used when the environment gives no usable address; it passes login_transport_refusal only
// because its host is loopback.
constexpr const char* kDefaultApiBase = "http://127.0.0.1:3002";
constexpr const char* kLoginPath = "/platform/auth/api/login";
// Login writes this file, logout deletes it and check_login only tests that it exists.
constexpr const char* kTokenFileName = "auth_token";
// One text for every rejected login, so the reply never tells whether the email or the password
// was wrong.
constexpr const char* kRefusedText = "Invalid email or password";

struct LoginResponse {
    bool success = false;
    std::optional<std::string> error;
    std::optional<std::string> username;  // with `email`, the user; present on success only
    std::string email;

    static LoginResponse refused() { return LoginResponse{false, kRefusedText, std::nullopt, {}}; }

    // All three keys are always written, absent ones as null; user carries both names only when a
    // username is set.
    std::string to_json() const {
        json::JsonWriter out(json::Style::Compact);
        out.begin_object().key("success").boolean(success).key("error");
        if (error)
            out.string(*error);
        else
            out.null();
        out.key("user");
        if (username)
            out.begin_object().key("username").string(*username).key("email").string(email).end_object();
        else
            out.null();
        out.end_object();
        return out.take();
    }
};

// Read anew at every call; a value that is not UTF-8 counts as unset.
std::string api_base_address() {
    const char* value = std::getenv("OSTRIVAN_API_URL");
    if (value && utf8::is_valid(value)) return value;
    return kDefaultApiBase;
}

// Fails with the same Config error text that login uses.
std::expected<std::filesystem::path, std::string> token_file(CommandContext& context) {
    auto folder = context.ports.app_data.locate();
    if (!folder) return std::unexpected("Config error: " + folder.error());
    return *folder / kTokenFileName;
}

}  // namespace

CommandReply login_command(const CommandArgs& args, CommandContext& context) {
    auto email = read_text_arg(args, "login", "email");
    if (!email) return CommandReply::failure(email.error());
    auto password = read_text_arg(args, "login", "password");
    if (!password) return CommandReply::failure(password.error());
    WipeOnExit wipe_password(*password);

    const std::string url = api_base_address() + kLoginPath;
    // Checked before any body exists, so a refused address never gets a request with the password.
    if (auto refusal = login_transport_refusal(url)) return CommandReply::failure("Network error: " + *refusal);

    // Room for the longest escaping up front: growing would leave a copy of the
    // password in freed memory.
    json::JsonWriter body_writer(json::Style::Compact, 6 * (email->size() + password->size()) + 32);
    body_writer.begin_object().key("email").string(*email).key("password").string(*password).end_object();
    std::string body = body_writer.take();
    WipeOnExit wipe_body(body);

    HttpPostOutcome response = context.ports.http.post_json(url, body);
    // Wiped on every way out, a refusal included: the body is read even when unused.
    WipeOnExit wipe_response(response.body);
    // No status means no answer at all; the transport's text, or "no response" when it gave none,
    // follows the prefix.
    if (!response.status) return CommandReply::failure("Network error: " + response.error.value_or("no response"));
    // A status outside 200 to 299 is a refusal, not a failure: for example, 401 replies success
    // with success false and the fixed text.
    if (*response.status < 200 || *response.status > 299)
        return CommandReply::success(LoginResponse::refused().to_json());
    if (response.error) return CommandReply::failure("Parse error: " + *response.error);

    auto read = json::parse_json(response.body);
    if (!read) return CommandReply::failure("Parse error: " + read.error().display());
    nlohmann::json& parsed = *read;
    WipeOnExit wipe_parsed(parsed);
    // find is only used on an object; a non-object answer falls into the refusal below, as a
    // missing or non-string token does.
    auto token = parsed.is_object() ? parsed.find("token") : parsed.end();
    if (!parsed.is_object() || token == parsed.end() || !token->is_string())
        return CommandReply::success(LoginResponse::refused().to_json());

    // A missing or non-string user.username leaves this empty, yet the reply still carries a user
    // object with that empty name.
    std::string username;
    if (auto user = parsed.find("user"); user != parsed.end() && user->is_object())
        if (auto name = user->find("username"); name != user->end() && name->is_string())
            username = name->get<std::string>();

    auto folder = context.ports.app_data.locate();
    if (!folder) return CommandReply::failure("Config error: " + folder.error());
    std::error_code created;
    // An existing folder is no error; only a real failure to create it stops the login.
    std::filesystem::create_directories(*folder, created);
    if (created) return CommandReply::failure("Directory error: " + AppError::os_error_text(created.value()));

    const std::string& token_text = token->get_ref<const std::string&>();
    // Only the protected blob reaches the disk, never the token's plain bytes.
    auto blob = dpapi_protect(std::span(reinterpret_cast<const uint8_t*>(token_text.data()), token_text.size()));
    if (!blob) return error_reply(blob.error());
    // Mode 0600 and Replace: the file is owner-only, and a second login overwrites the first
    // token.
    auto written = write_file_atomic(
        *folder / kTokenFileName, std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()),
        0600, ExistingMode::Replace);
    if (!written) return CommandReply::failure("Write error: " + written.error().message());

    return CommandReply::success(LoginResponse{true, std::nullopt, std::move(username), *email}.to_json());
}

CommandReply logout_command(const CommandArgs&, CommandContext& context) {
    auto file = token_file(context);
    if (!file) return CommandReply::failure(file.error());
    struct stat info {};
    // A missing file is no error, so logging out twice succeeds; only a failing unlink of an
    // existing file fails.
    if (::stat(file->c_str(), &info) == 0 && ::unlink(file->c_str()) != 0)
        return CommandReply::failure("Delete error: " + AppError::os_error_text(errno));
    return CommandReply::success("true");
}

CommandReply check_login_command(const CommandArgs&, CommandContext& context) {
    auto file = token_file(context);
    if (!file) return CommandReply::failure(file.error());
    struct stat info {};
    // Existence alone answers; the file is never read, so an unreadable token still counts as
    // logged in.
    return CommandReply::success(::stat(file->c_str(), &info) == 0 ? "true" : "false");
}

}  // namespace oh
