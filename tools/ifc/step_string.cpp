#include "step_string.h"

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
    if (pos + count > s.size()) return -1;
    long value = 0;
    for (int i = 0; i < count; ++i) {
        int d = hex_digit(s[pos + i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

void append_code_point(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

bool starts_with_at(std::string_view s, std::size_t pos, std::string_view what) {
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
            out.push_back(static_cast<char16_t>(unit));
        } else {
            if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
                throw ReadError("bad \\X4\\ escape in a string: not a Unicode code point");
            append_code_point(out, static_cast<char32_t>(unit));
        }
        pos += digits;
    }
}

// A UTF-8 sequence at `pos`: its length, or 0 when the bytes are not valid UTF-8.
int utf8_sequence(std::string_view s, std::size_t pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos);
    int length = (lead >= 0xC2 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : (lead >= 0xF0 && lead <= 0xF4) ? 4 : 0;
    if (length == 0 || pos + length > s.size()) return 0;
    cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::u16string decode_step_string(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\'') {  // always doubled inside a string
            out.push_back(u'\'');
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
                out.push_back(static_cast<char16_t>((base & 0x7F) + 128));
                i += (base == '\'' && i + 4 < n && s[i + 4] == '\'') ? 5 : 4;
            } else if (i + 3 < n && s[i + 1] == 'P' && s[i + 2] >= 'A' && s[i + 2] <= 'I' && s[i + 3] == '\\') {
                i += 4;  // code page switch: \S\ stays ISO 8859-1
            } else {
                out.push_back(u'\\');
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            ++i;  // a line break in the file is layout, not text
        } else if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
        } else {
            char32_t cp = 0;
            int length = utf8_sequence(s, i, cp);
            if (length > 0) {
                append_code_point(out, cp);
                i += length;
            } else {
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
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
            if (c == u'\'' || c == u'\\') out.push_back(static_cast<char>(c));
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        out += "\\X2\\";
        for (; i < text.size() && !(text[i] >= 0x20 && text[i] <= 0x7E); ++i) {
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(text[i] >> shift) & 0xF]);
        }
        out += "\\X0\\";
    }
    out.push_back('\'');
}

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        int length = utf8_sequence(bytes, i, cp);
        if (length == 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace ifc
