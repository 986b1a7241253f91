// Text on Windows: the system's ANSI code page and the user's regional settings.
#include <windows.h>

#include "platform/ascii_text.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {

void to_ansi(std::u16string_view text, std::string& out) {
    if (narrow_ascii(text, out)) return;
    out.clear();
    const wchar_t* wide = win32::wide_units(text);
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    out.resize(static_cast<std::size_t>(bytes));
    // A conversion that fails or comes out another length leaves no bytes
    // for the viewer to read as text: the result is empty, as when the
    // length could not be measured.
    if (WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), bytes, nullptr, nullptr) != bytes)
        out.clear();
}

char16_t decimal_separator() {
    wchar_t separator[8] = {};   // the system allows up to 3 characters and the zero
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 0 || separator[0] == L'\0')
        return u'.';
    return static_cast<char16_t>(separator[0]);
}

}  // namespace platform
