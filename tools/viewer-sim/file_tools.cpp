/*
 * Thin Win32 and C stdio wrappers that take UTF-16 paths, convert them with to_wide and report
 * success as a bool or an optional. make_folders climbs through parent_folder to the first
 * ancestor that exists, then creates each missing folder on the way back down. write_bytes relies
 * on it, so a file can be written into a folder that does not exist yet. remove_tree deletes depth
 * first, so every file goes before its folder. config_file_path builds the path of the plug-in's
 * configuration file under the user's local application data folder.
 */
#include "tools/viewer-sim/file_tools.h"

#include "tools/viewer-sim/text.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

namespace sim {

std::u16string parent_folder(const std::u16string& path)
{
    // Either separator counts. For u"C:\a/b.txt" the last separator is the slash, giving u"C:\a".
    // A path with no separator has an empty parent.
    std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? u"" : path.substr(0, slash);
}

bool make_folders(const std::u16string& path)
{
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    // A path that already exists answers at once: true for a folder, false for a file of that
    // name.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::u16string parent = parent_folder(path);
    // Recursion stops at an empty parent, at a drive such as u"C:", and where the parent would not
    // be shorter. CreateDirectoryW below decides the result.
    if (!parent.empty() && parent.size() < path.size() && parent.back() != u':')
        make_folders(parent);
    // ERROR_ALREADY_EXISTS counts as success, so a folder made between the check above and this
    // call still gives true.
    return CreateDirectoryW(to_wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

void remove_tree(const std::u16string& path)
{
    std::wstring folder = to_wide(path);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = folder + L"\\" + name;
            // Subfolders are emptied and removed by recursion before the loop moves on to the next
            // entry.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(from_wide(full));
            } else {
                // Clearing the attributes first lets DeleteFileW remove read-only files as well.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // This runs whether or not the search found anything, and its result is not reported.
    RemoveDirectoryW(folder.c_str());
}

bool remove_file(const std::u16string& path)
{
    return DeleteFileW(to_wide(path).c_str()) != 0;
}

bool file_exists(const std::u16string& path)
{
    DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::u16string& path)
{
    std::FILE* file = _wfopen(to_wide(path).c_str(), L"rb");
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    std::size_t got;
    // Reads 4096-byte chunks until fread returns 0, which happens at the end of the file or on an
    // error.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

bool write_bytes(const std::u16string& path, const std::vector<std::uint8_t>& bytes, bool append)
{
    make_folders(parent_folder(path));
    std::FILE* file = _wfopen(to_wide(path).c_str(), append ? L"ab" : L"wb");
    if (!file)
        return false;
    // An empty vector counts as written without calling fwrite. With "wb" the file has already
    // been truncated to zero length.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes buffered data and can fail there, so its result is combined with the write
    // result.
    return std::fclose(file) == 0 && ok;
}

std::u16string config_file_path()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return from_wide(folder) + u"\\BIM Vision\\plugins\\fenwa\\main.cfg";
}

}  // namespace sim
