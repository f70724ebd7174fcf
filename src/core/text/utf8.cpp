/*
 * Decodes and encodes UTF-8 by hand. decode_next is the single reader: well_formed_length,
 * is_valid and to_valid_lossy all step through text with it, and each treats a returned
 * kReplacement as a bad sequence unless the bytes are a real U+FFFD.
 */
#include "core/text/utf8.h"

namespace oh::utf8 {

// Requires position < text.size(). Advances position by at least one byte, so loops over the text
// always end.
char32_t decode_next(std::string_view text, size_t& position) {
    const auto byte_at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    int length = 0;
    char32_t code_point = 0;
    // The allowed range of the second byte narrows for E0, ED, F0 and F4 so that
    // overlong forms, surrogates and values above U+10FFFF are refused early.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 would only encode overlong two-byte forms, and F5 and above exceed U+10FFFF.
    // These, and stray continuation bytes, fall through to the single-byte replacement.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        // For example, ED A0 80 would be the surrogate U+D800; A0 is above 9F and is refused.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++position;
        return kReplacement;
    }
    size_t next = position + 1;
    for (int i = 1; i < length; ++i, ++next) {
        if (next >= text.size()) {
            // A sequence cut off by the end of the text consumes the rest of it.
            position = next;
            return kReplacement;
        }
        const unsigned char byte = byte_at(next);
        const unsigned char lower = i == 1 ? low : 0x80;
        const unsigned char upper = i == 1 ? high : 0xBF;
        if (byte < lower || byte > upper) {
            position = next;  // the offending byte starts the next sequence
            return kReplacement;
        }
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    position = next;
    return code_point;
}

// The number of bytes follows from the size of the value: below 0x80 one byte, below 0x800 two,
// below 0x10000 three, otherwise four.
Encoded encode(char32_t code_point) {
    Encoded encoded;
    auto put = [&encoded](uint32_t byte) { encoded.bytes[encoded.size++] = static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
    return encoded;
}

void append(std::string& out, char32_t code_point) {
    out.append(encode(code_point).view());
}

// Gives the byte length of the well-formed sequence at position, or 0 when the bytes there are
// ill-formed.
size_t well_formed_length(std::string_view text, size_t position) {
    size_t next = position;
    // A genuine U+FFFD is three bytes EF BF BD; a replacement for bad input is not.
    if (decode_next(text, next) == kReplacement && text.substr(position, 3) != "\xEF\xBF\xBD") return 0;
    return next - position;
}

bool is_valid(std::string_view text) {
    size_t position = 0;
    while (position < text.size()) {
        const size_t length = well_formed_length(text, position);
        if (length == 0) return false;
        position += length;
    }
    return true;
}

// Each ill-formed sequence becomes exactly one U+FFFD. Well-formed bytes, including a genuine
// U+FFFD, are copied unchanged.
std::string to_valid_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t start = position;
        const char32_t code_point = decode_next(text, position);
        if (code_point == kReplacement) {
            append(out, kReplacement);
        } else {
            out.append(text.substr(start, position - start));
        }
    }
    return out;
}

}  // namespace oh::utf8
