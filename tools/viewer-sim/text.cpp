/*
 * Text helpers for the simulator's trace and commands. They convert between UTF-8, UTF-16 and
 * std::wstring, and quote text with its control characters escaped. They also match * and ? globs,
 * read and write hex byte lists, pack UTF-16 into little-endian bytes, and parse numbers with nan
 * and inf spellings. Most functions stand alone: quote16 builds on the UTF-8 conversion and on
 * quote, and glob_find wraps glob_match.
 */
#include "tools/viewer-sim/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sim {

// Copies unit for unit into wchar_t, and from_wide narrows back the same way; no surrogate pair is
// combined or split here.
std::wstring to_wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string from_wide(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring utf8_to_wide(const std::string& text) { return to_wide(utf8_to_utf16(text)); }
std::string wide_to_utf8(const std::wstring& text) { return utf16_to_utf8(from_wide(text)); }

std::string quote(const std::string& utf8)
{
    std::string out = "\"";
    // Works on bytes, so every byte of 0x80 and above passes through unchanged and multi-byte
    // UTF-8 sequences stay whole.
    for (unsigned char c : utf8) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // Other control bytes and DEL become \xHH, for example byte 0x01 becomes \x01.
            if (c < 0x20 || c == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string quote16(const char16_t* text)
{
    return text ? quote16(std::u16string(text)) : "null";
}

std::string quote16(const std::u16string& s)
{
    // Units that UTF-8 cannot carry alone (lone surrogates, U+FEFF, U+FFFE) are shown as \u{...}.
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        bool pair = u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
        if ((u >= 0xD800 && u < 0xE000 && !pair) || u == 0xFEFF || u == 0xFFFE) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(u));
            out += buffer;
            continue;
        }
        std::u16string piece(1, u);
        if (pair)
            piece += s[++i];
        // Each piece goes through quote so its escapes match quote's, then the added surrounding
        // quotes are cut off.
        std::string q = quote(utf16_to_utf8(piece));
        out += q.substr(1, q.size() - 2);
    }
    return out + "\"";
}

std::string quote8(const char* text) { return text ? quote(text) : "null"; }

// Bytes are compared, so '?' matches one byte, not one UTF-8 character.
bool glob_match(const std::string& pattern, const std::string& text)
{
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left at the pattern's end match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool glob_find(const std::string& pattern, const std::string& text)
{
    // With an empty pattern this is "**", which matches any text, even an empty one.
    return glob_match("*" + pattern + "*", text);
}

std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    // A pending high digit of -1 means none is waiting; separators are skipped even between the
    // two digits of one byte, so "4 3" gives 0x43.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',')
            continue;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // An odd count of digits is rejected; text with no digits gives an empty list.
    if (high >= 0)
        return std::nullopt;
    return bytes;
}

std::string format_hex(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char buffer[4];
        // Upper-case pairs separated by single spaces, which parse_hex reads back.
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (i)
            out += ' ';
        out += buffer;
    }
    return out;
}

std::vector<std::uint8_t> utf16le_bytes(const std::u16string& text)
{
    std::vector<std::uint8_t> out;
    for (char16_t u : text) {
        // Low byte first, as UTF-16LE stores each unit.
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

std::optional<std::u16string> utf16le_text(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() % 2)
        return std::nullopt;
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return out;
}

std::optional<double> parse_number(const std::string& text)
{
    if (text == "nan" || text == "NaN")
        return std::nan("");
    if (text == "-nan" || text == "-NaN")
        return -std::nan("");
    if (text == "inf" || text == "+inf")
        return HUGE_VAL;
    if (text == "-inf")
        return -HUGE_VAL;
    // Needed because strtod on "" consumes nothing and leaves end at the terminating zero, which
    // would pass the check below as 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Anything left after the number, such as "1.5x", is refused.
    if (*end != '\0')
        return std::nullopt;
    return v;
}

std::optional<long long> parse_integer(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 takes the prefix into account: "0x1F" gives 31 and "017" gives 15.
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0')
        return std::nullopt;
    return v;
}

}  // namespace sim
