// ifc-gen OUT.ifc [--objects N] [--seed S]: writes a generated IFC4 building.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ifc_generator.h"

namespace {

int usage() {
    std::fputs("usage: ifc-gen OUT.ifc [--objects N] [--seed S]\n"
               "  N building elements (walls, doors, windows, slabs), default 24, up to 1000000\n"
               "  S seed for GUIDs and values, default 1\n",
               stderr);
    return 2;
}

// Accepts only a whole unsigned decimal: from_chars must use up the entire text, so "12x", "" and
// "-3" fail, and a number beyond 64 bits reports an error.
bool parse_number(std::string_view text, std::uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    ifc::GeneratorOptions options;
    std::string out_path;
    // The path and the options may come in any order. A flag given as the last argument has no
    // value, so it reaches the final branch and prints usage, and so does a second path.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::uint64_t value = 0;
        if ((arg == "--objects" || arg == "--seed") && i + 1 < argc) {
            if (!parse_number(argv[++i], value)) return usage();
            if (arg == "--objects") {
                // A count above one million is refused with usage rather than lowered to the
                // limit.
                if (value > 1000000) return usage();
                options.objects = static_cast<std::size_t>(value);
            } else {
                options.seed = value;
            }
        } else if (out_path.empty() && !arg.starts_with("--")) {
            out_path = arg;
        } else {
            return usage();
        }
    }
    if (out_path.empty()) return usage();

    const std::string text = ifc::generate_model(options);
    std::ofstream out(std::filesystem::path(out_path), std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, so a failure while flushing the written text is caught as well as a
    // failure to open.
    if (!out) {
        std::fprintf(stderr, "ifc-gen: cannot write %s\n", out_path.c_str());
        return 1;
    }
    // Reports the requested element count and the size of the text.
    std::printf("%s: %zu elements, %zu bytes\n", out_path.c_str(), options.objects, text.size());
    return 0;
}
