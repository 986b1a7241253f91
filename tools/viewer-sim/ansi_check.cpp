// ansi-check.exe FILE...: the plug-in's ANSI conversion (platform::to_ansi,
// with its ASCII fast path) against the system's WideCharToMultiByte(CP_ACP)
// on every text a file can hold: each FILE's bytes as UTF-16LE units (also
// with the first unit dropped, for a mark), then every single unit alone,
// after ASCII and before ASCII. Prints the count of texts compared and each
// mismatch; exit status 1 on any mismatch, 2 when a file cannot be read.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace {

std::string system_ansi(const std::u16string& text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), bytes, nullptr, nullptr) != bytes) return "?failed";
    return out;
}

int compared = 0;
int mismatches = 0;

void compare(const std::u16string& text, const std::string& what) {
    ++compared;
    std::string plugin = "left over";   // the out buffer is reused in the plug-in
    platform::to_ansi(text, plugin);
    if (plugin != system_ansi(text)) {
        ++mismatches;
        if (mismatches <= 20) std::printf("mismatch: %s (%zu units)\n", what.c_str(), text.size());
    }
}

std::u16string units_of(const std::string& bytes, std::size_t from) {
    std::u16string text;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        if (!file) {
            std::printf("ansi-check: cannot read %s\n", argv[a]);
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        compare(units_of(bytes, 0), argv[a]);
        compare(units_of(bytes, 2), std::string(argv[a]) + " after its first unit");
        compare(units_of(bytes, 1), std::string(argv[a]) + " from its second byte");
    }
    const std::u16string ascii = u"0rVq$8GhT9vB_3cA1x2yZz\r\n";
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const std::u16string one(1, static_cast<char16_t>(unit));
        compare(one, "unit " + std::to_string(unit));
        compare(ascii + one, "ASCII then unit " + std::to_string(unit));
        compare(one + ascii, "unit " + std::to_string(unit) + " then ASCII");
    }
    std::printf("ansi-check: code page %u, %d texts compared, %d mismatches\n", GetACP(), compared, mismatches);
    return mismatches == 0 ? 0 : 1;
}
