// What the plug-in keeps between polls: the heap in use with a typical
// exchange, then after one huge GUID.fenwa (about 50 MB) and a few polls of
// a small list again. Reused scratch buffers are kept for speed up to a few
// MB; a huge list must not pin its memory until the DLL unloads.
// A measurement, not a test: `make bench` prints it.
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bridge/plugin.h"
#include "headless_testing/headless.h"
#include "tests/bench/bench_files.h"
#include "tests/bench/bench_plugin.h"
#include "tests/bench/bench_viewer.h"

namespace {

double heap_in_use_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

std::string guid_file_bytes(std::size_t count)
{
    std::u16string list;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string guid = bench::guid_of(i);
        list.append(guid.begin(), guid.end());
        list += u"\r\n";
    }
    return bench::utf16le(list);
}

}  // namespace

int main()
{
    platform::headless::set_module_file_name(u"C:\\Viewer\\plugins_x64\\fenwa.dll");
    platform::headless::set_known_folder(platform::KnownFolder::local_app_data, u"C:\\Users\\bench\\AppData\\Local");
    platform::headless::set_known_folder(platform::KnownFolder::common_app_data, u"C:\\ProgramData");
    bench::TempFolder folder;
    const std::size_t huge = 1'100'000;   // 24 units a line: about 50 MB
    bench::BenchViewer viewer;
    viewer.set_objects(huge);
    auto plugin = bench::switched_on_plugin(folder.exchange_dir());

    auto poll_small_lists = [&] {
        for (std::size_t n : {10u, 12u, 10u}) {
            bench::write_bytes(folder.file("GUID.fenwa"), guid_file_bytes(n));
            plugin->exchange.read_fenwa_data();
        }
    };

    poll_small_lists();
    const double idle = heap_in_use_mb();

    const std::size_t huge_file_bytes = [&] {
        const std::string bytes = guid_file_bytes(huge);
        bench::write_bytes(folder.file("GUID.fenwa"), bytes);
        return bytes.size();
    }();
    plugin->exchange.read_fenwa_data();
    if (viewer.selected_count() != huge) {
        std::printf("memory: the huge list was not applied\n");
        return 1;
    }
    plugin->exchange.on_selection_change();   // the viewer reports the selection: it is published
    const double during = heap_in_use_mb();
    poll_small_lists();
    const double after = heap_in_use_mb();

    // The bench viewer's own objects are in all three figures: the
    // differences are what the plug-in took and kept.
    std::printf("memory: heap in use %.1f MB with a typical exchange (10 GUIDs, the viewer's 1.1M objects)\n", idle);
    std::printf("memory: +%.1f MB right after a %.1f MB GUID.fenwa was applied and published\n", during - idle,
                static_cast<double>(huge_file_bytes) / 1048576.0);
    std::printf("memory: +%.1f MB kept after three polls of small lists\n", after - idle);
    // Held afterwards: the whole heap within 2x of the idle one.
    const double ratio = after / idle;
    std::printf("memory: %s heap after the huge list and three polls %.1f MB, %.2fx the idle %.1f MB (target 2x)\n",
                ratio <= 2.0 ? "ok  " : "FAIL", after, ratio, idle);
    return ratio <= 2.0 ? 0 : 1;
}
