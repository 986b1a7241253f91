// apply-bench.exe [N] [RUNS]: the plug-in's own time, in the Windows build
// under Wine, to apply GUID.fenwa of N GUIDs (CR LF) and to poll it unchanged,
// beside a warm read of the same file (open, one fread, close); and to
// publish a selection of the N objects (GUID.fenwa, and Properties.fenwa of
// the first object, 50 properties), beside one write of the same bytes
// (open, one fwrite, close, for each file). The viewer is the benchmarks'
// stand-in (tests/bench/bench_viewer.*: array look-ups); its calls for the
// list and for the selection are also timed alone and taken off, so what is
// left is the plug-in's own work. Fastest of RUNS (default 30 up to 100,000
// objects, 10 above). The last line gives the figures as key=value for
// scripts/bench.sh, which runs it at 100,000 and 1,000,000 objects; a
// measurement, not a test.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/plugin.h"
#include "host/viewer_functions.h"
#include "tests/bench/bench_plugin.h"
#include "tests/bench/bench_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Calls before each timing: in live use the plug-in has handled lists of
// that size before, and its buffers are as they are then.
constexpr int warm_calls = 3;

template <class Step>
double fastest_ms(int runs, Step step) {
    for (int i = 0; i < warm_calls; ++i) step();
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool read_once(const std::filesystem::path& path, std::string& buffer) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    const bool read = std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    return std::fclose(file) == 0 && read;
}

std::string read_all(const std::filesystem::path& path) {
    std::string bytes;
    if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
        char chunk[65536];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
        std::fclose(file);
    }
    return bytes;
}

std::string utf16le(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : count > 100000 ? 10 : 30;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fenwa-apply-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path guid_file = folder / "GUID.fenwa";

    std::u16string list;   // as the external application writes it: CR LF after every line
    std::u16string guard;  // as the plug-in holds it after normalising
    for (std::size_t i = 0; i < count; ++i) {
        const std::string guid = bench::guid_of(i);
        list.append(guid.begin(), guid.end());
        list += u"\r\n";
        if (i) guard += u'\n';
        guard.append(guid.begin(), guid.end());
    }
    const std::string bytes = utf16le(list);
    if (!write_file(guid_file, bytes)) {
        std::printf("apply-bench: cannot write %ls\n", guid_file.c_str());
        return 2;
    }

    bench::BenchViewer viewer;
    viewer.set_objects(count);
    auto plugin = bench::switched_on_plugin(folder.u16string());
    plugin->exchange.read_fenwa_guid();
    std::u16string spare = plugin->exchange.guid_list();
    const double apply = fastest_ms(runs, [&] {
        bench::make_guard_stale(plugin->exchange.guid_file, spare);
        plugin->exchange.read_fenwa_guid();
    });
    const bool applied = viewer.selected_count() == count && plugin->exchange.guid_list() == guard;
    // The viewer's part alone: the same calls on texts laid out as the plug-in's.
    const bench::ZeroSeparatedGuids guids(count);
    std::vector<viewer::ObjectId> ids(count);
    const double viewer_calls = fastest_ms(runs, [&] { bench::apply_viewer_calls(guids, ids); });
    const double idle = fastest_ms(runs, [&] { plugin->exchange.read_fenwa_guid(); });
    std::string buffer(bytes.size(), '\0');
    bool read_ok = true;
    const double read = fastest_ms(runs, [&] { read_ok = read_once(guid_file, buffer) && read_ok; });

    // Publishing: the viewer reports a selection of all N objects, the first
    // with 50 properties.
    viewer.set_properties(1, 50);
    const double publish = fastest_ms(runs, [&] { plugin->exchange.on_selection_change(); });
    const std::string guid_bytes = read_all(guid_file);
    const std::string properties_bytes = read_all(folder / "Properties.fenwa");
    const bool published = guid_bytes == utf16le(guard) && !properties_bytes.empty();
    bench::PublishViewerCalls publish_calls;
    const double publish_viewer = fastest_ms(runs, publish_calls);
    bool write_ok = true;
    const double write = fastest_ms(runs, [&] {
        write_ok = write_file(guid_file, guid_bytes) && write_file(folder / "Properties.fenwa", properties_bytes) &&
                   write_ok;
    });

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!applied || !read_ok || !published || !write_ok) {
        std::printf("apply-bench: the list was not applied, the selection not published, or a file not read "
                    "or written\n");
        return 1;
    }
    std::printf("apply-bench: N=%zu, %.1f MB GUID.fenwa, fastest of %d, ANSI code page %u\n", count,
                static_cast<double>(bytes.size()) / 1048576.0, runs, GetACP());
    const double own = apply - viewer_calls;
    std::printf("apply-bench: apply %.3f ms (of it the viewer's calls %.3f ms: the plug-in's own %.3f ms), "
                "idle poll %.3f ms, warm fread %.3f ms: apply %.1fx, idle %.1fx the read\n",
                apply, viewer_calls, own, idle, read, own / read, idle / read);
    const double publish_own = publish - publish_viewer;
    std::printf("apply-bench: publish %.3f ms (of it the viewer's calls %.3f ms: the plug-in's own %.3f ms), "
                "one write of the same bytes %.3f ms: publish %.1fx the write\n",
                publish, publish_viewer, publish_own, write, publish_own / write);
    std::printf("figures: n=%zu apply_ms=%.4f read_ms=%.4f publish_ms=%.4f write_ms=%.4f idle_ms=%.4f\n", count,
                own, read, publish_own, write, idle);
    return 0;
}
