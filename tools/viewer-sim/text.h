// Small text helpers of the simulator: UTF-8/UTF-16 conversion, quoting for
// the trace, glob patterns, hex byte lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenwa_utf8.h"

namespace sim {

// An unpaired surrogate, and ill-formed UTF-8, as U+FFFD.
using fenwa_utf8::utf16_to_utf8;
using fenwa_utf8::utf8_to_utf16;
std::wstring to_wide(const std::u16string& text);
std::u16string from_wide(const std::wstring& text);
std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

// A text as the trace shows it: in double quotes, with \n \r \t \\ \" and
// \xHH / \u{HHHH} for other control characters; "null" for a null pointer.
std::string quote(const std::string& utf8);
std::string quote16(const char16_t* text);
std::string quote16(const std::u16string& text);   // zero units inside shown as \x00
std::string quote8(const char* text);

// Glob match of the whole text: * any run, ? one character.
bool glob_match(const std::string& pattern, const std::string& text);
// True when the pattern matches some part of the text.
bool glob_find(const std::string& pattern, const std::string& text);

// "43 00 3a00" -> bytes; spaces and line breaks between bytes are allowed.
std::optional<std::vector<std::uint8_t>> parse_hex(const std::string& text);
std::string format_hex(const std::vector<std::uint8_t>& bytes);

// Bytes of a text in UTF-16LE (no mark).
std::vector<std::uint8_t> utf16le_bytes(const std::u16string& text);
// The text of UTF-16LE bytes; nullopt when the length is odd.
std::optional<std::u16string> utf16le_text(const std::vector<std::uint8_t>& bytes);

std::optional<double> parse_number(const std::string& text);
std::optional<long long> parse_integer(const std::string& text);

}  // namespace sim
