// file-holder: an external application that keeps exchange files open with
// no sharing, so that every other open of them fails while it runs.
//   file-holder MS PATH...   holds each PATH (created when missing, content
//                            kept) for MS milliseconds, then closes them.
// Prints "holding N files" once they are all open. Exit code 1 when a file
// cannot be opened, 64 on bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        std::fputs("usage: file-holder MS PATH...\n", stderr);
        return 64;
    }
    const DWORD milliseconds = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    std::vector<HANDLE> held;
    for (int i = 2; i < argc; ++i) {
        HANDLE file = CreateFileW(argv[i], GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "file-holder: cannot open %ls (error %lu)\n", argv[i], GetLastError());
            return 1;
        }
        held.push_back(file);
    }
    std::printf("holding %u files\n", static_cast<unsigned>(held.size()));
    std::fflush(stdout);
    Sleep(milliseconds);
    for (HANDLE file : held)
        CloseHandle(file);
    return 0;
}
