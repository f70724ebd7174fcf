#include "core/text/debug_text.h"

#include <unicode/uchar.h>

#include "core/text/utf8.h"

namespace oh {
namespace {

bool is_printable(char32_t code_point) {
    // U+0020 belongs to the space-separator category that the switch rejects, so it is allowed
    // here. Other spaces, such as U+00A0, are escaped.
    if (code_point == U' ') return true;
    switch (u_charType(static_cast<UChar32>(code_point))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void append_hex_escape(std::string& out, char32_t code_point) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u{";
    int shift = 20;
    while (shift > 0 && ((code_point >> shift) & 0xF) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xF];
    out += '}';
}

}  // namespace

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = position;
        const char32_t code_point = utf8::decode_next(text, position);
        switch (code_point) {
            case U'\\':
                out += "\\\\";
                // Inside the switch, continue moves on to the next code point and skips the
                // printable check below.
                continue;
            case U'"':
                out += "\\\"";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case U'\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        // Grapheme extenders are escaped even when printable, so a combining mark shows as its own
        // escape instead of joining the character before it.
        if (u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_GRAPHEME_EXTEND) ||
            !is_printable(code_point)) {
            append_hex_escape(out, code_point);
        } else if (code_point == utf8::kReplacement) {
            // Invalid bytes and a genuine U+FFFD both come out as the three bytes of U+FFFD.
            utf8::append(out, code_point);  // invalid input shows as U+FFFD
        } else {
            // Printable characters are copied as their original bytes from the input.
            out.append(text.substr(start, position - start));
        }
    }
    out += '"';
    return out;
}

}  // namespace oh
