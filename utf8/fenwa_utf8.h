// fenwa_utf8.h - UTF-8 <-> UTF-16 with one rule for what is not Unicode text.
//
// Encoding UTF-16, an unpaired surrogate becomes U+FFFD. Decoding UTF-8, each
// maximal ill-formed subpart becomes one U+FFFD, as the Unicode Standard
// recommends (chapter 3, "U+FFFD Substitution of Maximal Subparts"): a byte
// that cannot start a sequence (80..C1, F5..FF: continuation bytes on their
// own, overlong two-byte leads, five- and six-byte forms) is one subpart; a
// valid lead with the continuation bytes that fit it, cut short by a byte
// that does not fit or by the end, is one subpart. Overlong forms, encoded
// surrogates and values above U+10FFFF are thus never decoded.
//
// Callers that must not turn text into something else (a file name, a GUID)
// ask is_utf8 or is_utf16 first and refuse what is not Unicode text.
//
// Header-only, C++20, standard library only, no dependencies: used by the
// plug-in's lowest layer, the tools, and shipped beside fenwa_exchange.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fenwa_utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

constexpr bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool is_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }
// A code point that UTF-8 and UTF-16 can carry: not a surrogate, not above U+10FFFF.
constexpr bool is_scalar_value(char32_t code_point) noexcept {
    return code_point <= 0x10FFFF && !is_surrogate(code_point);
}

// One code point as UTF-8; anything but a scalar value as U+FFFD.
inline void append_code_point(std::string& out, char32_t code_point) {
    if (!is_scalar_value(code_point)) code_point = replacement_character;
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

// One code point as UTF-16, a pair above U+FFFF; anything but a scalar value as U+FFFD.
inline void append_code_point(std::u16string& out, char32_t code_point) {
    if (!is_scalar_value(code_point)) code_point = replacement_character;
    if (code_point < 0x10000) {
        out += static_cast<char16_t>(code_point);
    } else {
        code_point -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (code_point >> 10));
        out += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    }
}

// The first sequence of some UTF-8 bytes.
struct Decoded {
    char32_t code_point;   // U+FFFD when ill-formed
    std::size_t length;    // bytes taken: the sequence, or its maximal ill-formed subpart; 1 at least
    bool well_formed;
};

// Decodes the sequence at the start of `bytes`, which must not be empty.
constexpr Decoded decode_utf8(std::string_view bytes) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    // The continuation bytes after the lead, and the range the first of
    // them must fall in (which rules out overlong forms, surrogates and
    // values above U+10FFFF); the others are 80..BF.
    std::size_t continuations = 0;
    char32_t code_point = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        code_point = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        code_point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement_character, 1, false};
    }
    for (std::size_t i = 1; i <= continuations; ++i) {
        if (i >= bytes.size() || byte(i) < low || byte(i) > high) return {replacement_character, i, false};
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return {code_point, continuations + 1, true};
}

inline void append_utf16(std::u16string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const Decoded decoded = decode_utf8(bytes);
        append_code_point(out, decoded.code_point);
        bytes.remove_prefix(decoded.length);
    }
}

inline std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    append_utf16(out, bytes);
    return out;
}

inline void append_utf8(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code_point = text[i];
        if (is_high_surrogate(code_point) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_code_point(out, code_point);   // an unpaired surrogate as U+FFFD
    }
}

inline std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    append_utf8(out, text);
    return out;
}

// True when the bytes are well-formed UTF-8 (ASCII included): decoding them
// replaces nothing.
constexpr bool is_utf8(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const Decoded decoded = decode_utf8(bytes);
        if (!decoded.well_formed) return false;
        bytes.remove_prefix(decoded.length);
    }
    return true;
}

// True when the text holds no unpaired surrogate: encoding it replaces nothing.
constexpr bool is_utf16(std::u16string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1]))
            ++i;
        else if (is_surrogate(text[i]))
            return false;
    }
    return true;
}

}  // namespace fenwa_utf8
