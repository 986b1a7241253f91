#include "step_string.h"

#include "fenwa_utf8.h"
#include "ifc_model.h"

namespace ifc {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `count` hex digits at `pos`; -1 when one is missing or not hex.
long read_hex(std::string_view s, std::size_t pos, int count) {
    // Too few characters left gives -1, so an escape cut off at the end of the body is never read
    // past.
    if (pos + count > s.size()) return -1;
    long value = 0;
    for (int i = 0; i < count; ++i) {
        int d = hex_digit(s[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

bool starts_with_at(std::string_view s, std::size_t pos, std::string_view what) {
    // substr clamps the length at the end of `s`, so a short tail simply fails to match.
    return s.substr(pos, what.size()) == what;
}

// \X2\ (digits = 4) or \X4\ (digits = 8) run starting after its opening
// directive; returns the position after the closing \X0\.
std::size_t decode_hex_run(std::string_view s, std::size_t pos, int digits, std::u16string& out) {
    for (;;) {
        if (starts_with_at(s, pos, "\\X0\\")) return pos + 4;
        long unit = read_hex(s, pos, digits);
        if (unit < 0) {
            throw ReadError(digits == 4 ? "bad \\X2\\ escape in a string (4 hex digits per character, ended by \\X0\\)"
                                        : "bad \\X4\\ escape in a string (8 hex digits per character, ended by \\X0\\)");
        }
        if (digits == 4) {
            // Four-digit groups are copied as UTF-16 code units, so a character outside the BMP
            // arrives as two groups, one per surrogate.
            out.push_back(static_cast<char16_t>(unit));
        } else {
            // An eight-digit group must be a code point: above 0x10FFFF or in the surrogate range
            // it throws; otherwise append_code_point writes it into the UTF-16 output.
            if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
                throw ReadError("bad \\X4\\ escape in a string: not a Unicode code point");
            fenwa_utf8::append_code_point(out, static_cast<char32_t>(unit));
        }
        pos += digits;
    }
}

}  // namespace

std::u16string decode_step_string(std::string_view s) {
    std::u16string out;
    // No step emits more code units than the bytes it consumes, so this reserve is enough for the
    // whole result.
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\'') {  // always doubled inside a string
            out.push_back(u'\'');
            // A lone quote is still taken as one quote.
            i += (i + 1 < n && s[i + 1] == '\'') ? 2 : 1;
        } else if (c == '\\') {
            if (starts_with_at(s, i, "\\\\")) {
                out.push_back(u'\\');
                i += 2;
            } else if (starts_with_at(s, i, "\\X2\\")) {
                i = decode_hex_run(s, i + 4, 4, out);
            } else if (starts_with_at(s, i, "\\X4\\")) {
                i = decode_hex_run(s, i + 4, 8, out);
            } else if (starts_with_at(s, i, "\\X\\") && read_hex(s, i + 3, 2) >= 0) {
                out.push_back(static_cast<char16_t>(read_hex(s, i + 3, 2)));
                i += 5;
            } else if (starts_with_at(s, i, "\\S\\") && i + 3 < n) {
                // The character may itself be a doubled quote.
                unsigned char base = static_cast<unsigned char>(s[i + 3]);
                // The high bit is cleared before 128 is added, so \S\D (0x44) gives 0xC4.
                out.push_back(static_cast<char16_t>((base & 0x7F) + 128));
                i += (base == '\'' && i + 4 < n && s[i + 4] == '\'') ? 5 : 4;
            } else if (i + 3 < n && s[i + 1] == 'P' && s[i + 2] >= 'A' && s[i + 2] <= 'I' && s[i + 3] == '\\') {
                i += 4;  // code page switch: \S\ stays ISO 8859-1
            } else {
                // The backslash is kept and scanning resumes at the next byte, so "C:\dir" comes
                // out as written.
                out.push_back(u'\\');
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            ++i;  // a line break in the file is layout, not text
        } else if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
        } else {
            // A well-formed sequence becomes one code point; otherwise only this byte is used, and
            // the next byte is tried afresh.
            const fenwa_utf8::Decoded decoded = fenwa_utf8::decode_utf8(s.substr(i));
            if (decoded.well_formed) {
                fenwa_utf8::append_code_point(out, decoded.code_point);
                i += decoded.length;
            } else {
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));   // ISO 8859-1
                ++i;
            }
        }
    }
    return out;
}

void append_step_string(std::string& out, std::u16string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('\'');
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c >= 0x20 && c <= 0x7E) {
            // Quote and backslash are written twice, as decode_step_string expects.
            if (c == u'\'' || c == u'\\') out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Other code units, control characters included, are grouped until the next printable
        // ASCII unit, each as four upper-case hex digits: "é" is written as '\X2\00E9\X0\'. A
        // newline written this way survives decoding, which drops only raw line breaks.
        out += "\\X2\\";
        for (; i < text.size() && !(text[i] >= 0x20 && text[i] <= 0x7E); ++i) {
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(text[i] >> shift) & 0xF]);
        }
        out += "\\X0\\";
    }
    out.push_back('\'');
}

}  // namespace ifc
