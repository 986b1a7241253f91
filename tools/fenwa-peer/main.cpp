// fenwa-peer: plays the external application's side of the exchange folder.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "fenwa_exchange.h"
#include "peer_cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdlib.h>
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string default_folder;
#ifdef _WIN32
    // argv is in the ANSI code page; the UTF-16 command line keeps every name.
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            const std::u16string_view arg(reinterpret_cast<const char16_t*>(wide[i]));
            // UTF-8 has no unpaired surrogates: such an argument goes on as a
            // byte that no UTF-8 text holds, so that open and select refuse
            // it instead of writing U+FFFD.
            const bool unpaired = !fenwa_utf8::is_utf16(arg);
            args.push_back((unpaired ? "\xFF" : "") + fenwa_utf8::utf16_to_utf8(arg));
        }
        LocalFree(wide);
    }
    if (const wchar_t* folder = _wgetenv(L"FENWA_EXCHANGE"))
        default_folder = fenwa_utf8::utf16_to_utf8(reinterpret_cast<const char16_t*>(folder));
    // Output is UTF-8 with LF line ends, the same bytes as on other systems.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    args.assign(argv + 1, argv + argc);
    if (const char* folder = std::getenv("FENWA_EXCHANGE")) default_folder = folder;
#endif
    return fenwa_peer::run(args, default_folder, std::cout, std::cerr);
}
