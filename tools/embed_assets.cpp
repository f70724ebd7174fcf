// Build step: turns the built page folder and the application configuration
// into one C++ source of built-in data.
//
//   embed_assets <output.cpp> <page folder> <app configuration .json>
//
// Every file of the page folder becomes one entry of the asset table, keyed by
// its path below the folder with "/" in front and stored as one brotli stream.
// Each script gets a CSP digest source ('sha256-<Base64 of its SHA-256>') in the
// global digest list; "/index.html" gets an own list, empty. The configuration
// text is checked to be JSON and carried verbatim.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace fs = std::filesystem;

namespace {

struct Asset {
    std::string key;
    std::string content;
    std::string stored;
};

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string brotli_compress(const std::string& content) {
    std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
    size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, content.size(),
                               reinterpret_cast<const uint8_t*>(content.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(out_size);
    // The program decodes with libbrotlidec; make sure it reads back byte for byte.
    std::string check(content.size(), '\0');
    size_t check_size = check.size();
    if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const uint8_t*>(out.data()), &check_size,
                                reinterpret_cast<uint8_t*>(check.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        check_size != content.size() || check != content)
        throw std::runtime_error("brotli round trip differs");
    return out;
}

std::string csp_digest_source(const std::string& content) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest, sizeof digest);
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// A C++ string literal: printable ASCII as is, everything else escaped.
std::string cpp_literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

void write_bytes(std::ostream& out, const std::string& name, const std::string& bytes) {
    out << "alignas(16) const unsigned char " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0) out << "\n    ";
        out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    if (bytes.empty()) out << "0";
    out << "\n};\n";
}

std::vector<Asset> collect(const fs::path& folder) {
    std::vector<Asset> assets;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string key = "/" + fs::relative(entry.path(), folder).generic_string();
        std::string content = read_whole(entry.path());
        assets.push_back({key, content, brotli_compress(content)});
    }
    std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
    return assets;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_assets <output.cpp> <page folder> <app configuration .json>\n";
        return 2;
    }
    try {
        const fs::path output = argv[1], folder = argv[2], config_path = argv[3];
        if (!fs::is_regular_file(folder / "index.html"))
            throw std::runtime_error("the page folder " + folder.string() + " has no index.html (was the page built?)");
        const std::string config = read_whole(config_path);
        // A broken configuration stops the build, not the program.
        if (!nlohmann::json::accept(config)) throw std::runtime_error("the configuration is not valid JSON");

        const std::vector<Asset> assets = collect(folder);
        std::vector<std::string> script_digests;
        for (const Asset& asset : assets)
            if (asset.key.ends_with(".js")) script_digests.push_back(csp_digest_source(asset.content));

        std::ostringstream out;
        out << "// Generated by tools/embed_assets from the built page and config/app.json. Do not edit.\n"
            << "#include \"app/builtin_data.h\"\n\nnamespace {\n\n";
        for (size_t i = 0; i < assets.size(); ++i) {
            out << "// " << assets[i].key << ": " << assets[i].content.size() << " bytes, " << assets[i].stored.size()
                << " stored\n";
            write_bytes(out, "asset_" + std::to_string(i), assets[i].stored);
        }
        write_bytes(out, "config_text", config);
        out << "\n}  // namespace\n\nnamespace oh::builtin {\n\n"
            << "shell::AssetTable asset_table() {\n    return shell::AssetTable(\n        {\n";
        for (size_t i = 0; i < assets.size(); ++i)
            out << "            {" << cpp_literal(assets[i].key) << ", {asset_" << i << ", sizeof asset_" << i
                << "}},\n";
        out << "        },\n        {";
        for (const std::string& digest : script_digests) out << cpp_literal(digest) << ", ";
        out << "},\n        {{\"/index.html\", {}}});\n}\n\n"
            << "std::string_view app_config_json() {\n"
            << "    return {reinterpret_cast<const char*>(config_text), sizeof config_text - "
            << (config.empty() ? 1 : 0) << "};\n}\n\n}  // namespace oh::builtin\n";

        // Rewrite only on change so that an unchanged page does not relink the program.
        const std::string text = out.str();
        if (fs::exists(output) && read_whole(output) == text) return 0;
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file) throw std::runtime_error("cannot write " + output.string());
    } catch (const std::exception& error) {
        std::cerr << "embed_assets: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
