/*
 * Converts between a file name's raw bytes and the reversible text kept in a manifest entry, and
 * uses that text to recover an entry's full and relative paths as bytes. Encoding escapes only "%"
 * and the bytes of ill-formed UTF-8; decoding turns each "%" plus two hex digits back into a byte
 * and keeps all else. raw_path_agrees checks that a stored form re-encodes to itself and matches
 * the entry's text, which the other functions then rely on.
 */
#include "core/integrity/entry_name.h"

#include <algorithm>

#include "core/text/utf8.h"

namespace oh {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> reversible_name(std::string_view bytes) {
    if (utf8::is_valid(bytes)) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + 16);
    for (size_t position = 0; position < bytes.size();) {
        const size_t start = position;
        const char32_t code_point = utf8::decode_next(bytes, position);
        const std::string_view sequence = bytes.substr(start, position - start);
        // A real U+FFFD is three valid bytes; anything else that decodes to it is ill-formed.
        const bool ill_formed = code_point == utf8::kReplacement && sequence != "\xEF\xBF\xBD";
        if (ill_formed) {
            for (char byte : sequence) append_escaped(out, static_cast<unsigned char>(byte));
        } else if (sequence == "%") {
            // Escaping "%" keeps decoding unambiguous: a literal "%41" in a name is written
            // "%2541" and decodes back to "%41", not "A".
            append_escaped(out, '%');
        } else {
            out += sequence;
        }
    }
    return out;
}

std::string name_from_reversible(std::string_view form) {
    std::string bytes;
    bytes.reserve(form.size());
    for (size_t i = 0; i < form.size(); ++i) {
        // A "%" without two hex digits after it is kept as a literal byte; lower-case digits are
        // accepted, though encoding writes upper case.
        if (form[i] == '%' && i + 2 < form.size()) {
            const int high = hex_value(form[i + 1]);
            const int low = hex_value(form[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += form[i];
    }
    return bytes;
}

std::string entry_path_bytes(const FileEntry& entry) {
    return entry.raw_path ? name_from_reversible(*entry.raw_path) : entry.path;
}

std::string entry_relative_bytes(const FileEntry& entry) {
    if (!entry.raw_path) return entry.relative_path;
    // The part before the relative path is the protected directory's own text,
    // valid UTF-8, so it is the same length in the lossy and the real path.
    const std::string bytes = name_from_reversible(*entry.raw_path);
    if (entry.relative_path.size() > entry.path.size()) return entry.relative_path;
    // Example: a 12-byte path whose relative_path has 5 bytes leaves a 7-byte folder prefix, which
    // must match the decoded bytes; the relative bytes are the decoded bytes from offset 7.
    const size_t prefix = entry.path.size() - entry.relative_path.size();
    if (prefix > bytes.size() || bytes.compare(0, prefix, entry.path, 0, prefix) != 0)
        return entry.relative_path;
    return bytes.substr(prefix);
}

EntryLocation entry_location(const FileEntry& entry) {
    std::string path = entry_path_bytes(entry);
    std::string relative = entry_relative_bytes(entry);
    // A path that does not end in its relative part came from no walk; it is
    // opened as it stands, as a root file is.
    if (relative.empty() || relative.size() >= path.size() || !path.ends_with(relative))
        return {std::move(path), std::string()};
    path.resize(path.size() - relative.size());
    return {std::move(path), std::move(relative)};
}

bool raw_path_agrees(const FileEntry& entry) {
    if (!entry.raw_path) return true;
    const std::string bytes = name_from_reversible(*entry.raw_path);
    // A form whose bytes are valid UTF-8 re-encodes to none and fails here, as do lower-case hex
    // digits and an unescaped "%".
    if (reversible_name(bytes) != entry.raw_path) return false;
    if (bytes.find('\0') != std::string::npos || utf8::to_valid_lossy(bytes) != entry.path) return false;
    if (entry.relative_path.size() > entry.path.size() || !entry.path.ends_with(entry.relative_path))
        return false;
    const size_t prefix = entry.path.size() - entry.relative_path.size();
    if (bytes.compare(0, prefix, entry.path, 0, prefix) != 0) return false;
    const std::string_view relative = std::string_view(bytes).substr(prefix);
    if (utf8::to_valid_lossy(relative) != entry.relative_path) return false;
    // The search clamped to the size yields every piece including the last, so a leading, trailing
    // or doubled "/" or an empty relative part shows up as an empty piece.
    for (size_t start = 0;;) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view piece = relative.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (end == relative.size()) return true;
        start = end + 1;
    }
}

}  // namespace oh
