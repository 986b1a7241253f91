/*
 * Converts between UTF-16 and UTF-8 one code point at a time, with no validation tables and no
 * failure result. Encoding joins each well-formed surrogate pair into one code point and writes
 * one to four bytes for it. Decoding reads the lead byte's form, rebuilds the code point, and
 * writes one unit, or a surrogate pair above U+FFFF. Both directions append to a string, so
 * callers can reuse its buffer.
 */
#include "platform/headless/utf8.h"

namespace platform::headless {

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The number of bytes follows the range of the code point, e.g. U+00E9 (0xE9) becomes
// 0xC0|(0xE9>>6)=0xC3 and then 0x80|0x29=0xA9.
void append_code_point(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Above the BMP the value is split into a pair, e.g. U+1F600: 0xF600>>10=0x3D gives 0xD83D, and
// 0xF600&0x3FF=0x200 gives 0xDE00.
void append_utf16(std::u16string& out, char32_t code_point)
{
    if (code_point >= 0x10000) {
        code_point -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code_point >> 10));
        out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    } else {
        out += static_cast<char16_t>(code_point);
    }
}

}  // namespace

void append_utf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high unit joins the following low unit, e.g. D83D DE00:
        // (0x3D<<10)+0x200+0x10000=0x1F600; the extra ++i skips the low unit.
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            append_code_point(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            // An unpaired half of either kind never reaches the encoder as itself.
            append_code_point(out, U'\uFFFD');
        } else {
            append_code_point(out, unit);
        }
    }
}

std::u16string from_utf8(std::string_view text)
{
    std::u16string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        auto next = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3Fu); };
        char32_t code = c;
        std::size_t length = 1;
        // A lead byte whose form needs more bytes than remain is tried against the next shorter
        // form that fits, and a byte with none after it is taken as itself; continuation bytes are
        // masked to six bits without a check of their top bits.
        if (c >= 0xF0 && i + 3 < text.size()) {
            code = ((c & 0x07u) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
            length = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            code = ((c & 0x0Fu) << 12) | (next(1) << 6) | next(2);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            code = ((c & 0x1Fu) << 6) | next(1);
            length = 2;
        }
        i += length;
        append_utf16(result, code);
    }
    return result;
}

}  // namespace platform::headless
