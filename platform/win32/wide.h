// The Win32 backend's one cast between the core's UTF-16 text and the
// system's wide strings: on Windows both are the same 16-bit code units.
#pragma once

#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

namespace platform::win32 {

inline const wchar_t* wide(const std::u16string& text)
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The units of a counted text, for calls that take a length: no terminator.
inline const wchar_t* wide_units(std::u16string_view text)
{
    return reinterpret_cast<const wchar_t*>(text.data());
}

// A text the system wrote; null gives an empty text.
inline std::u16string from_wide(const wchar_t* text)
{
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

}  // namespace platform::win32
