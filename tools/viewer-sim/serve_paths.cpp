/*
 * Completes a path: windows_path converts it, GetFullPathNameW gives the size needed with its NUL,
 * then fills that much; when a call fails or the result no longer fits, the converted path comes
 * back uncompleted.
 */
#include "tools/viewer-sim/serve_paths.h"

#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"

#include <windows.h>

namespace sim {

std::u16string full_windows_path(const std::u16string& path)
{
    std::wstring given = to_wide(windows_path(utf16_to_utf8(path)));
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return from_wide(given);
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return from_wide(given);
    full.resize(length);
    return from_wide(full);
}

std::u16string full_windows_path(const std::string& utf8) { return full_windows_path(utf8_to_utf16(utf8)); }

}  // namespace sim
