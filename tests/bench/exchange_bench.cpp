// The exchange's four hot paths driven through the real Plugin, each beside
// its physical limit: the same bytes moved with one fwrite or fread.
//   publish_selection  on_selection_change: GUID.fenwa of N GUIDs, and
//                      Properties.fenwa of the first object (50 properties);
//                      "<case>/viewer" times the viewer's calls for it alone
//   apply_guid_list    read_fenwa_guid of a GUID.fenwa of N GUIDs (CR LF),
//                      the guard made stale each time so that the list is new
//   save_properties    save_propertis of an object with N properties
//   idle_poll          read_fenwa_data when neither file changed (N GUIDs;
//                      also N = 10, a typical selection)
//   apply_near_read    read_fenwa_guid of GUID.fenwa of N GUIDs (CR LF) as in
//                      apply_guid_list, with the viewer's part left out: no
//                      properties to save, and look-up and selection are
//                      the bench viewer's array look-ups. Its baseline is
//                      the warm read alone, one fread of the same file: the
//                      time is the plug-in's reading, trimming, CR removal,
//                      guard comparison, ANSI conversion and splitting;
//                      "<case>/viewer" times the viewer's calls alone
// scripts/bench.sh takes each "<case>/viewer" off the plug-in's figure, as
// the viewer's own time is not the plug-in's.
// publish_selection, apply_guid_list, apply_near_read and idle_poll also run
// at 1M objects. Every case is registered as "<case>/plugin" and
// "<case>/baseline".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/plugin.h"
#include "host/viewer_functions.h"
#include "headless_testing/headless.h"
#include "tests/bench/bench_files.h"
#include "tests/bench/bench_plugin.h"
#include "tests/bench/bench_viewer.h"

namespace {

using bench::BenchViewer;

constexpr std::size_t first_object_properties = 50;
const std::u16string model_path = u"C:\\Models\\House.ifc";

bench::TempFolder* folder = nullptr;

std::string guid_file() { return folder->file("GUID.fenwa"); }
std::string properties_file() { return folder->file("Properties.fenwa"); }
std::string model_file() { return folder->file("File.fenwa"); }

std::unique_ptr<Plugin> make_plugin()
{
    return bench::switched_on_plugin(folder->exchange_dir());
}

// N GUIDs joined by `separator`.
std::u16string guid_list(std::size_t count, const std::u16string& separator)
{
    std::u16string list;
    list.reserve(count * (22 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            list += separator;
        const std::string guid = bench::guid_of(i);
        list.append(guid.begin(), guid.end());
    }
    return list;
}

// Before a case is timed, the plug-in handles its event this many times: in
// live use it has handled lists of that size before (lists keep coming), and
// its buffers are as they are then, not as after the first one.
constexpr int warm_calls = 3;

template <class Event>
void warm(Event&& event)
{
    for (int i = 0; i < warm_calls; ++i)
        event();
}

std::size_t count_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void set_bytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// --- publish_selection --------------------------------------------------------

void publish_selection_plugin(benchmark::State& state)
{
    BenchViewer viewer;
    viewer.set_objects(count_of(state));
    viewer.set_properties(1, first_object_properties);
    auto plugin = make_plugin();
    warm([&] { plugin->exchange.on_selection_change(); });
    for (auto _ : state)
        plugin->exchange.on_selection_change();
    const std::size_t guid_bytes = bench::read_bytes(guid_file()).size();
    if (guid_bytes != (count_of(state) * 23 - 1) * 2)
        state.SkipWithError("GUID.fenwa does not hold the selection");
    set_bytes(state, guid_bytes + bench::read_bytes(properties_file()).size());
}

void publish_selection_baseline(benchmark::State& state)
{
    std::string guids;
    std::string properties;
    {
        BenchViewer viewer;
        viewer.set_objects(count_of(state));
        viewer.set_properties(1, first_object_properties);
        make_plugin()->on_selection_change();
        guids = bench::read_bytes(guid_file());
        properties = bench::read_bytes(properties_file());
    }
    for (auto _ : state) {
        if (!bench::write_once(guid_file(), guids) || !bench::write_once(properties_file(), properties))
            state.SkipWithError("write failed");
    }
    set_bytes(state, guids.size() + properties.size());
}

// The viewer's part of publish_selection alone.
void publish_selection_viewer(benchmark::State& state)
{
    BenchViewer viewer;
    viewer.set_objects(count_of(state));
    viewer.set_properties(1, first_object_properties);
    bench::PublishViewerCalls calls;
    warm(calls);
    for (auto _ : state)
        calls();
}

// --- apply_guid_list ---------------------------------------------------------

// read_fenwa_guid of a GUID.fenwa of N GUIDs (CR LF), the guard made stale each
// time so that the list is new; with or without the first object's
// properties to save.
void apply_list(benchmark::State& state, bool with_properties)
{
    BenchViewer viewer;
    viewer.set_objects(count_of(state));
    if (with_properties)
        viewer.set_properties(1, first_object_properties);
    const std::string bytes = bench::utf16le(guid_list(count_of(state), u"\r\n") + u"\r\n");
    bench::write_bytes(guid_file(), bytes);
    auto plugin = make_plugin();
    plugin->exchange.read_fenwa_guid();
    std::u16string spare = plugin->exchange.guid_list();
    warm([&] {
        bench::make_guard_stale(plugin->exchange.guid_file, spare);
        plugin->exchange.read_fenwa_guid();
    });
    for (auto _ : state) {
        bench::make_guard_stale(plugin->exchange.guid_file, spare);
        plugin->exchange.read_fenwa_guid();
    }
    if (viewer.selected_count() != count_of(state))
        state.SkipWithError("the list was not selected");
    set_bytes(state, bytes.size() + (with_properties ? bench::read_bytes(properties_file()).size() : 0));
}

void apply_guid_list_plugin(benchmark::State& state) { apply_list(state, true); }

void apply_guid_list_baseline(benchmark::State& state)
{
    const std::string bytes = bench::utf16le(guid_list(count_of(state), u"\r\n") + u"\r\n");
    bench::write_bytes(guid_file(), bytes);
    std::string properties;
    {
        BenchViewer viewer;
        viewer.set_objects(count_of(state));
        viewer.set_properties(1, first_object_properties);
        auto plugin = make_plugin();
        plugin->exchange.read_fenwa_guid();
        properties = bench::read_bytes(properties_file());
    }
    std::string buffer(bytes.size(), '\0');
    for (auto _ : state) {
        if (!bench::read_once(guid_file(), buffer) || !bench::write_once(properties_file(), properties))
            state.SkipWithError("read or write failed");
    }
    set_bytes(state, bytes.size() + properties.size());
}

// --- apply_near_read ---------------------------------------------------------

void apply_near_read_plugin(benchmark::State& state) { apply_list(state, false); }

void apply_near_read_baseline(benchmark::State& state)
{
    const std::string bytes = bench::utf16le(guid_list(count_of(state), u"\r\n") + u"\r\n");
    bench::write_bytes(guid_file(), bytes);
    std::string buffer(bytes.size(), '\0');
    for (auto _ : state) {
        if (!bench::read_once(guid_file(), buffer))
            state.SkipWithError("read failed");
    }
    set_bytes(state, bytes.size());
}

// The viewer's part of apply_near_read alone: the calls the plug-in makes for
// the list, on texts laid out as the plug-in hands them over, with nothing of
// the plug-in's work.
void apply_near_read_viewer(benchmark::State& state)
{
    BenchViewer viewer;
    viewer.set_objects(count_of(state));
    const bench::ZeroSeparatedGuids guids(count_of(state));
    std::vector<viewer::ObjectId> ids(guids.count());
    for (auto _ : state) {
        bench::apply_viewer_calls(guids, ids);
        benchmark::DoNotOptimize(ids.data());
    }
    if (viewer.selected_count() != count_of(state))
        state.SkipWithError("the list was not selected");
}

// --- save_properties ---------------------------------------------------------

void save_properties_plugin(benchmark::State& state)
{
    BenchViewer viewer;
    viewer.set_properties(1, count_of(state));
    auto plugin = make_plugin();
    for (auto _ : state)
        plugin->exchange.save_propertis(1);
    const std::string bytes = bench::read_bytes(properties_file());
    if (bytes.empty())
        state.SkipWithError("Properties.fenwa is empty");
    set_bytes(state, bytes.size());
}

void save_properties_baseline(benchmark::State& state)
{
    std::string bytes;
    {
        BenchViewer viewer;
        viewer.set_properties(1, count_of(state));
        make_plugin()->exchange.save_propertis(1);
        bytes = bench::read_bytes(properties_file());
    }
    for (auto _ : state) {
        if (!bench::write_once(properties_file(), bytes))
            state.SkipWithError("write failed");
    }
    set_bytes(state, bytes.size());
}

// --- idle_poll ---------------------------------------------------------------

// Both files as the plug-in wrote them last, and the guards holding them.
struct IdleFiles {
    std::string model_bytes;
    std::string guid_bytes;
    std::u16string guids;
};

IdleFiles write_idle_files(std::size_t count)
{
    IdleFiles files{bench::utf16le(model_path), {}, guid_list(count, u"\n")};
    files.guid_bytes = bench::utf16le(files.guids);
    bench::write_bytes(model_file(), files.model_bytes);
    bench::write_bytes(guid_file(), files.guid_bytes);
    return files;
}

void idle_poll_plugin(benchmark::State& state)
{
    BenchViewer viewer;
    viewer.set_objects(count_of(state));
    const IdleFiles files = write_idle_files(count_of(state));
    auto plugin = make_plugin();
    std::u16string guards[] = {model_path, files.guids};   // as if the plug-in had written both
    plugin->exchange.model_file.take_for_publish(guards[0]);
    plugin->exchange.guid_file.take_for_publish(guards[1]);
    plugin->exchange.read_fenwa_data();   // warm: in live use the plug-in has polled before
    for (auto _ : state)
        plugin->exchange.read_fenwa_data();
    if (plugin->exchange.loading_own_model() || plugin->exchange.guid_list() != files.guids || viewer.selected_count() != 0)
        state.SkipWithError("the idle poll acted");
    set_bytes(state, files.model_bytes.size() + files.guid_bytes.size());
}

void idle_poll_baseline(benchmark::State& state)
{
    const IdleFiles files = write_idle_files(count_of(state));
    std::string model_buffer(files.model_bytes.size(), '\0');
    std::string guid_buffer(files.guid_bytes.size(), '\0');
    for (auto _ : state) {
        if (!bench::read_once(model_file(), model_buffer) || !bench::read_once(guid_file(), guid_buffer))
            state.SkipWithError("read failed");
    }
    set_bytes(state, files.model_bytes.size() + files.guid_bytes.size());
}

struct Case {
    const char* name;
    void (*plugin)(benchmark::State&);
    void (*baseline)(benchmark::State&);
    std::vector<std::int64_t> sizes;
    void (*viewer)(benchmark::State&) = nullptr;   // the viewer's part of `plugin`, where it is taken off
};

void register_cases()
{
    const Case cases[] = {
        {"publish_selection", publish_selection_plugin, publish_selection_baseline, {1000, 10000, 100000, 1000000},
         publish_selection_viewer},
        {"apply_guid_list", apply_guid_list_plugin, apply_guid_list_baseline, {1000, 10000, 100000, 1000000}},
        {"apply_near_read", apply_near_read_plugin, apply_near_read_baseline, {100000, 1000000}, apply_near_read_viewer},
        {"save_properties", save_properties_plugin, save_properties_baseline, {1000, 10000, 100000}},
        {"idle_poll", idle_poll_plugin, idle_poll_baseline, {10, 1000, 10000, 100000, 1000000}},
    };
    for (const Case& c : cases) {
        for (std::int64_t n : c.sizes) {
            // Side by side, so that both see the same machine state.
            for (auto [kind, run] : {std::pair{"plugin", c.plugin}, std::pair{"baseline", c.baseline},
                                     std::pair{"viewer", c.viewer}})
                if (run != nullptr)
                    benchmark::RegisterBenchmark((std::string(c.name) + "/" + kind).c_str(), run)
                        ->Arg(n)
                        ->UseRealTime()
                        ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocks of 512 KiB and more always come fresh from the system, as the
    // Windows heap hands out its large blocks. Left alone, glibc raises this
    // threshold after large frees, and a case would cost more or less
    // depending on the cases run before it.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    // Folders the plug-in would take from the system: fixed, nothing is touched there.
    platform::headless::set_module_file_name(u"C:\\Viewer\\plugins_x64\\fenwa.dll");
    platform::headless::set_known_folder(platform::KnownFolder::local_app_data, u"C:\\Users\\bench\\AppData\\Local");
    platform::headless::set_known_folder(platform::KnownFolder::common_app_data, u"C:\\ProgramData");
    bench::TempFolder temp;
    folder = &temp;
    register_cases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    folder = nullptr;
    return 0;
}
