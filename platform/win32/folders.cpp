/*
 * Answers the folder questions through the Windows shell and file APIs, returning empty strings
 * when the system reports nothing. Folder creation builds each prefix of the path in turn and
 * judges success only by whether the full path is a folder afterwards.
 */
#include <windows.h>
#include <shlobj.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using win32::from_wide;

bool is_folder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::u16string module_file_name(ModuleHandle module)
{
    wchar_t name[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), name, MAX_PATH);
    if (length == 0)
        return {};
    name[MAX_PATH - 1] = L'\0';   // a cut name is not terminated on older systems
    return from_wide(name);
}

std::u16string known_folder(KnownFolder folder)
{
    wchar_t path[MAX_PATH] = {};
    // Only the two folders of KnownFolder exist, so anything that is not local app data is asked
    // for as common app data.
    int csidl = folder == KnownFolder::local_app_data ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA;
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return from_wide(path);
}

bool create_folders(const std::u16string& path)
{
    std::wstring wide(path.begin(), path.end());
    // Each separator gives one prefix, e.g. "C:\a\b" yields "C:" (skipped), then "C:\a", then the
    // whole path at npos.
    for (std::size_t separator = wide.find_first_of(L"\\/"); ; separator = wide.find_first_of(L"\\/", separator + 1)) {
        std::wstring prefix = wide.substr(0, separator);
        // Skip the drive ("C:") and the empty start of "\\server" paths.
        if (!prefix.empty() && prefix.back() != L':' && !is_folder(prefix))
            CreateDirectoryW(prefix.c_str(), nullptr);
        if (separator == std::wstring::npos)
            break;
    }
    // Failed CreateDirectoryW calls are not checked; only the existence of the full path counts.
    return is_folder(wide);
}

}  // namespace platform
