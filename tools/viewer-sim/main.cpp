// viewer-sim: a stand-in for the BIM Vision viewer that loads fenwa.dll,
// offers it the viewer's 134 functions and runs scenario scripts against it.
#include "tools/viewer-sim/dialog_watcher.h"
#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/serve.h"
#include "tools/viewer-sim/serve_paths.h"
#include "tools/viewer-sim/text.h"
#include "tools/viewer-sim/trace.h"
#include "tools/viewer-sim/viewer_events.h"
#include "tools/viewer-sim/viewer_handlers.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Printed to stderr for --help, for an unknown option, for an option missing its value, and when
// no script is given. Each of these ends the program with exit code 2.
const char* usage =
    "usage: viewer-sim [options] SCRIPT.scn...\n"
    "       viewer-sim --serve --exchange DIR [--open MODEL.ifc]   (the stand-in: --serve --help)\n"
    "  --plugin DLL     the plug-in ($PLUGIN; default: fenwa.dll beside this program)\n"
    "  --samples DIR    the IFC samples folder ($SAMPLES)\n"
    "  --models DIR     a folder of generated models ($MODELS)\n"
    "  --temp DIR       where scenario folders are made (default: %TEMP%\\fenwa-sim-PID)\n"
    "  --keep-temp      leave the scenario folders behind\n"
    "  --trace FILE     also write the trace into FILE\n"
    "  --only GLOB      run only the scenarios whose name matches\n"
    "  --quiet          print a scenario's trace only when it fails\n"
    "  --story          print only echo lines, the output of programs and PASS/FAIL\n"
    "Paths may be Linux paths (/...): they are read through Wine's drive Z:.\n";

std::u16string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? sim::windows_path(value) : u"";
}

std::u16string beside_program(const std::u16string& name)
{
    wchar_t buffer[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::u16string path = sim::from_wide(buffer);
    // Keeps the executable's path up to and including its last backslash, then appends the name.
    return path.substr(0, path.find_last_of(u'\\') + 1) + name;
}

}  // namespace

int main(int argc, char** argv)
{
    // --serve is looked for among all arguments before any other argument is parsed.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--serve")
            sim::serve();
    sim::Options options;
    // Environment values are read first, so the command-line options parsed below override them.
    options.plugin = environment("FENWA_PLUGIN");
    options.samples = environment("FENWA_SAMPLES");
    options.models = environment("FENWA_MODELS");
    std::vector<std::string> scripts;
    std::FILE* trace_file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and advances i past it. An option at the
        // very end prints usage and exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fputs(usage, stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        // The plug-in and folder options go through full_windows_path. The script paths and the
        // trace path go through windows_path.
        if (arg == "--plugin") options.plugin = sim::full_windows_path(value());
        else if (arg == "--samples") options.samples = sim::full_windows_path(value());
        else if (arg == "--models") options.models = sim::full_windows_path(value());
        else if (arg == "--temp") options.temp_root = sim::full_windows_path(value());
        else if (arg == "--keep-temp") options.keep_temp = true;
        else if (arg == "--quiet") options.quiet = true;
        else if (arg == "--story") options.story = true;
        else if (arg == "--only") options.only = value();
        else if (arg == "--trace") {
            // The path is converted to UTF-8 and back to wide characters for _wfopen.
            std::string path = sim::utf16_to_utf8(sim::windows_path(value()));
            trace_file = _wfopen(sim::utf8_to_wide(path).c_str(), L"wb");
        } else if (arg == "--help" || arg == "-h" || (!arg.empty() && arg[0] == '-')) {
            std::fputs(usage, stderr);
            return 2;
        } else {
            scripts.push_back(sim::utf16_to_utf8(sim::windows_path(arg)));
        }
    }
    if (scripts.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    // This runs only when neither --plugin nor FENWA_PLUGIN supplied a path.
    if (options.plugin.empty())
        options.plugin = beside_program(u"fenwa.dll");

    // The viewer is a GUI program with COM ready on its main thread.
    OleInitialize(nullptr);
    // Handlers, the main window and the dialog watcher are set up before any script runs, so a
    // main window already exists when a script loads the plug-in.
    sim::install_handlers();
    sim::create_main_window();
    sim::start_dialog_watcher();
    sim::trace().set_file(trace_file);
    sim::trace().set_quiet(options.quiet);
    sim::trace().set_story(options.story);

    // Any nonzero result from run_scripts makes the process exit with 1.
    int failed = sim::run_scripts(scripts, options);
    if (trace_file)
        std::fclose(trace_file);
    // stdout is flushed explicitly before ExitProcess ends the process.
    std::fflush(stdout);
    // The plug-in's window and COM are gone; leave without running more of the plug-in's code.
    ExitProcess(failed ? 1 : 0);
}
