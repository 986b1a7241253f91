// Latency of the exchange: from the external application writing GUID.fenwa
// to the plug-in selecting those objects in the viewer, through message 1025
// or through the polling timer.
#include "tools/viewer-sim/file_tools.h"
#include "tools/viewer-sim/plugin_window.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace sim {

namespace {

constexpr unsigned patience_ms = 3000;

struct Muted {
    Muted() { trace().muted = true; }
    ~Muted() { trace().muted = false; }
};

// measure selection via message|timer N [max-median MS]
void measure_selection(Context& c, Args& a)
{
    if (!a.accept("via"))
        throw Failure("measure selection via message|timer N");
    std::string via = a.text("message or timer");
    if (via != "message" && via != "timer")
        throw Failure("measure selection via message|timer N");
    long long rounds = a.integer("repetitions");
    std::optional<double> limit;
    if (a.accept("max-median"))
        limit = a.number("milliseconds");
    a.finish();
    if (rounds < 1)
        throw Failure("at least one repetition");

    Viewer& viewer = the_viewer();
    std::vector<std::string> guids;
    for (std::size_t i = 0; viewer.model && i < viewer.model->objects.size() && guids.size() < 2; ++i)
        if (viewer.model->objects[i].has_guid)
            guids.push_back(viewer.model->objects[i].guid);
    if (guids.size() < 2)
        throw Failure("measure needs an open model with two objects that have GUIDs");
    HWND window = find_plugin_window();
    if (via == "message" && !window)
        throw Failure("no Tfrm_fenwa window");

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::u16string file = c.exchange + u"\\GUID.fenwa";
    std::vector<double> samples;
    // Uniform over the timer's period and independent of its phase (a delay
    // taken from the tick count would follow the timer's own rhythm).
    std::mt19937 random(20261213);
    std::uniform_int_distribution<unsigned> delay_ms(0, 999);
    {
        Muted muted;
        for (long long round = 0; round < rounds; ++round) {
            // Alternate so that every write differs from what the plug-in saw last.
            const std::string& guid = guids[static_cast<std::size_t>(round % 2)];
            viewer::ObjectId target = *viewer.find_guid(guid);
            if (viewer.selection.size() == 1 && viewer.selection[0] == target)
                target = *viewer.find_guid(guids[static_cast<std::size_t>((round + 1) % 2)]);
            std::string text = viewer.describe(target);
            if (via == "timer")   // writes land at any moment of the timer's period
                pump_messages(delay_ms(random));
            LARGE_INTEGER start;
            QueryPerformanceCounter(&start);
            write_bytes(file, utf16le_bytes(utf8_to_utf16(text)));
            if (via == "message")
                PostMessageW(window, WM_USER + 1, 0, 0);
            bool applied = pump_until([&] { return viewer.selection.size() == 1 && viewer.selection[0] == target; },
                                      patience_ms);
            if (!applied)
                throw Failure("round " + std::to_string(round + 1) + ": the selection was not applied within " +
                              std::to_string(patience_ms) + " ms");
            samples.push_back(1000.0 * static_cast<double>(viewer.selection_stamp - start.QuadPart) /
                              static_cast<double>(frequency.QuadPart));
        }
    }
    std::sort(samples.begin(), samples.end());
    double median = samples.size() % 2 ? samples[samples.size() / 2]
                                       : (samples[samples.size() / 2 - 1] + samples[samples.size() / 2]) / 2;
    char line[200];
    std::snprintf(line, sizeof line, "measure selection via %s: median %.3f ms (min %.3f, max %.3f) over %lld writes",
                  via.c_str(), median, samples.front(), samples.back(), rounds);
    trace().line(line);
    if (trace().quiet())
        trace().print(line);
    if (limit && median > *limit)
        throw Failure("median " + std::to_string(median) + " ms exceeds " + std::to_string(*limit) + " ms");
}

}  // namespace

void add_measure_commands(std::vector<Command>& t)
{
    t.push_back({"measure selection", measure_selection});
}

}  // namespace sim
