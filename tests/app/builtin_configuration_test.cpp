// The configuration and page built into the program, as start-up gets them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>

#include "app/builtin_data.h"
#include "app/generated_context.h"
#include "shell/asset_request.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/shell_plugin.h"
#include "shell/application.h"

namespace oh::app {
namespace {

// Builds the generated context once and gives every test the same instance. A failed generation
// throws its error text, and because a static whose initializer throws stays uninitialized, the
// next call tries again.
const shell::Context& context() {
    static const shell::Context built = [] {
        auto made = generated_context();
        if (!made) throw std::runtime_error(made.error());
        return std::move(*made);
    }();
    return built;
}

// Returns the key of the first stored asset ending in ".js", or an empty string when none does;
// callers assert on that empty case.
std::string script_key() {
    for (const shell::StoredAsset& entry : context().assets.entries())
        if (entry.key.ends_with(".js")) return std::string(entry.key);
    return {};
}

// Hashes with SHA-256 and returns standard Base64 text: the 32-byte digest encodes to 44
// characters, which with the terminator EVP_EncodeBlock writes fits the zeroed 64-byte buffer.
std::string base64_sha256(const std::string& content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return reinterpret_cast<char*>(encoded);
}

TEST(BuiltinConfiguration, CarriesTheIdentityAndTheOneWindow) {
    const shell::AppConfig& config = context().config;
    EXPECT_EQ(config.product_name, "Ostrivan Halvek");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, "net.ostrivan.halvek");
    EXPECT_EQ(config.package.name, "ostrivan-halvek");
    EXPECT_EQ(config.package.authors, "Ostrivan");
    EXPECT_EQ(config.package.description, "Advanced File Integrity Monitoring and Tamper Detection");
    ASSERT_EQ(config.windows.size(), 1u);
    const shell::WindowConfig& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Ostrivan Halvek");
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 800);
    EXPECT_EQ(window.min_width, 900);
    EXPECT_EQ(window.min_height, 600);
    EXPECT_TRUE(window.center && window.create && window.resizable && window.maximizable && window.decorations);
    EXPECT_FALSE(window.fullscreen || window.maximized || window.always_on_top || window.skip_taskbar);
    EXPECT_TRUE(window.drag_drop_enabled);
    EXPECT_TRUE(config.with_global_bridge);
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png", "icons/icon.icns",
                                                             "icons/icon.ico"}));
}

TEST(BuiltinConfiguration, PolicyHasExactlyTheSixDirectives) {
    const shell::CspDirectives& csp = context().config.csp;
    // The size check rejects any extra directive; each at() below throws std::out_of_range if one
    // of the six is missing under its exact name.
    ASSERT_EQ(csp.size(), 6u);
    EXPECT_EQ(csp.at("default-src"), "'self'");
    EXPECT_EQ(csp.at("script-src"), "'self'");
    EXPECT_EQ(csp.at("style-src"), "'self' 'unsafe-inline'");
    EXPECT_EQ(csp.at("font-src"), "'self'");
    EXPECT_EQ(csp.at("img-src"), "'self' data:");
    EXPECT_EQ(csp.at("connect-src"), "'self'");
}

TEST(BuiltinConfiguration, TheFourPluginsAcceptTheirEntriesAndNoGrantExists) {
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(std::make_unique<shell::DialogPlugin>());
    plugins.push_back(std::make_unique<shell::FsPlugin>());
    plugins.push_back(std::make_unique<shell::NotificationPlugin>());
    plugins.push_back(std::make_unique<shell::ShellPlugin>());
    // All four plugins must accept the built-in plugin settings, although only the shell plugin
    // has an entry there, with open set to false.
    EXPECT_TRUE(shell::configure_plugins(plugins, context().config.plugins).has_value());
    EXPECT_EQ(context().config.plugins, (nlohmann::json{{"shell", {{"open", false}}}}));

    const shell::GrantTable& grants = context().config.grants;
    // No capabilities and no allowed or denied commands, so nothing is granted to the app itself;
    // permission sets must still exist for core and each plugin.
    EXPECT_TRUE(grants.capabilities.empty() && grants.allowed_commands.empty() && grants.denied_commands.empty());
    EXPECT_FALSE(grants.has_app_grants);
    for (const char* plugin : {"core", "dialog", "fs", "notification", "shell"})
        EXPECT_TRUE(context().config.permission_sets.contains(plugin)) << plugin;
}

TEST(BuiltinConfiguration, EveryPageGetsTheBridgeAndOneScriptPerPlugin) {
    const auto& scripts = context().page_scripts;
    // The bridge script comes first, then one script per plugin in this order; scripts[i + 1]
    // skips the bridge, so scripts[1] must mention 'plugin:dialog|'.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_NE(scripts[0].find("'nativeBridge'"), std::string::npos);
    const char* names[] = {"dialog", "fs", "notification", "shell"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(scripts[i + 1].find("'plugin:" + std::string(names[i]) + "|"), std::string::npos) << names[i];
}

TEST(EmbeddedAssets, HoldTheDocumentItsScriptAndStylesheet) {
    const shell::AssetTable& assets = context().assets;
    std::vector<std::string> keys;
    for (const shell::StoredAsset& entry : assets.entries()) keys.emplace_back(entry.key);
    ASSERT_EQ(keys.size(), 3u);
    const auto document = assets.get("/index.html");
    ASSERT_TRUE(document.has_value());
    EXPECT_TRUE(document->starts_with("<!DOCTYPE html>"));
    // The document refers to the other two entries by their exact keys.
    for (const std::string& key : keys) {
        if (key == "/index.html") continue;
        EXPECT_TRUE(key.starts_with("/assets/index-")) << key;
        // The key must appear inside double quotes, so a longer path that merely contains it does
        // not count.
        EXPECT_NE(document->find("\"" + key + "\""), std::string::npos) << key;
        const auto content = assets.get(key);
        ASSERT_TRUE(content.has_value()) << key;
        EXPECT_FALSE(content->empty());
        EXPECT_TRUE(std::all_of(content->begin(), content->end(), [](char c) { return (c & 0x80) == 0; })) << key;
    }
}

TEST(EmbeddedAssets, KeysCompareExactly) {
    const shell::AssetTable& assets = context().assets;
    // Lookups do no normalizing: a missing leading slash, other letter case, a trailing slash or
    // an empty key all miss.
    EXPECT_FALSE(assets.get("index.html").has_value());
    EXPECT_FALSE(assets.get("/INDEX.HTML").has_value());
    EXPECT_FALSE(assets.get("/index.html/").has_value());
    EXPECT_FALSE(assets.get("").has_value());
}

TEST(EmbeddedAssets, TheScriptDigestIsTheBase64Sha256OfTheScript) {
    const shell::AssetTable& assets = context().assets;
    const std::string key = script_key();
    ASSERT_FALSE(key.empty());
    const auto script = assets.get(key);
    ASSERT_TRUE(script.has_value());
    const std::string digest = "'sha256-" + base64_sha256(*script) + "'";
    // 8 characters for "'sha256-", 44 for the Base64 digest and 1 for the closing quote make 53.
    EXPECT_EQ(digest.size(), 53u);
    EXPECT_EQ(assets.digests("/index.html"), std::vector<std::string>{digest});
    EXPECT_EQ(assets.digests("/other.html"), std::vector<std::string>{digest});  // no own list: the global one
}

struct ServeCase {
    const char* request;
    const char* key;  // nullptr: the script's key
};

TEST(EmbeddedAssets, RequestsEndAtAnAssetWithItsTypeAndPolicy) {
    const std::string script = script_key();
    // Equals the key, since keys begin with "/"; kept as a named string so its c_str() stays valid
    // while cases is in use.
    const std::string script_request = "/" + script.substr(1);
    // Paths with no exact match, including other case, a bare directory and a percent-escaped
    // name, all end at the document; only the script's exact path ends at the script.
    const ServeCase cases[] = {
        {"/", "/index.html"},       {"", "/index.html"},           {"/index.html", "/index.html"},
        {"/index", "/index.html"},  {"/files", "/index.html"},     {"/INDEX.HTML", "/index.html"},
        {"/assets", "/index.html"}, {"/%69ndex.html", "/index.html"}, {script_request.c_str(), nullptr},
    };
    for (const ServeCase& c : cases) {
        auto answer = shell::answer_request(context().assets, context().config.csp, c.request);
        ASSERT_TRUE(answer.has_value()) << c.request;
        EXPECT_EQ(answer->key, c.key ? std::string(c.key) : script) << c.request;
        // Only the document gets a policy, and its script-src must list a sha256 source after
        // 'self'; the script gets a JavaScript type and no policy.
        if (answer->key == "/index.html") {
            EXPECT_EQ(answer->content_type, "text/html; charset=utf-8");
            ASSERT_TRUE(answer->content_security_policy.has_value());
            EXPECT_NE(answer->content_security_policy->find("script-src 'self' 'sha256-"), std::string::npos);
        } else {
            EXPECT_EQ(answer->content_type, "text/javascript; charset=utf-8");
            EXPECT_FALSE(answer->content_security_policy.has_value());
        }
    }
}

TEST(EmbeddedAssets, AStreamThatDoesNotDecodeFallsThroughToTheDocument) {
    static const unsigned char garbage[] = {0xff, 0xff, 0xff, 0x01, 0x02};
    const shell::AssetTable& real = context().assets;
    std::vector<shell::StoredAsset> entries(real.entries().begin(), real.entries().end());
    entries.push_back({"/broken.html", garbage});
    // The real entries plus one broken entry, with the global digest list, which is what the real
    // table returns for a page without its own list.
    const shell::AssetTable table(entries, real.digests("/none"), {});
    // A stream that fails to decode yields no content, and answer_request then treats the path as
    // unknown and serves the document.
    EXPECT_FALSE(table.get("/broken.html").has_value());
    auto answer = shell::answer_request(table, context().config.csp, "/broken.html");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->key, "/index.html");
}

TEST(EmbeddedAssets, OnlyAWholeStreamDecodes) {
    const shell::StoredAsset& first = context().assets.entries().front();
    const std::vector<unsigned char> stored(first.stored.begin(), first.stored.end());
    // The first half of the stream, e.g. 50 of 100 bytes, so input runs out before the stream
    // ends; one trailing byte or empty input must also fail.
    std::vector<unsigned char> truncated(stored.begin(), stored.begin() + stored.size() / 2);
    std::vector<unsigned char> trailing = stored;
    trailing.push_back(0);
    EXPECT_TRUE(shell::brotli_decode(stored).has_value());
    EXPECT_FALSE(shell::brotli_decode(truncated).has_value());
    EXPECT_FALSE(shell::brotli_decode(trailing).has_value());
    EXPECT_FALSE(shell::brotli_decode({}).has_value());
}

TEST(EmbeddedAssets, WithoutADocumentThereIsNoAnswer) {
    // With no entries there is no "/index.html" to fall back to, so even the root request gets no
    // answer.
    const shell::AssetTable empty({}, {}, {});
    EXPECT_FALSE(shell::answer_request(empty, context().config.csp, "/").has_value());
}

}  // namespace
}  // namespace oh::app
