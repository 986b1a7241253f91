// soak-writer: the external application at its most restless. It rewrites
// GUID.fenwa and File.fenwa in the exchange folder thousands of times, the way
// a program with one open handle does (sometimes caught half-way by a pause
// between two writes), with and without a mark and CR LF, sometimes posting
// message 1025 to the plug-in's window, in phases that alternate between
// polls by message and polls by the plug-in's timer, with --hold now and then
// keeping an exchange file open without sharing for a moment, as an
// application that holds its file does; then it writes one last
// complete list (and model path), posts 1025 once more and prints what it
// wrote last.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/viewer-sim/text.h"

namespace {

const char* usage =
    "usage: soak-writer [--count N] [--seed S] [--pause-ms MS] [--phase N] [--bytewise] [--last-by-timer] [--hold]\n"
    "                   --guid GUID [--guid GUID...]\n"
    "                   [--model PATH...] EXCHANGE\n"
    "  --count N       writes before the last ones (default 1000)\n"
    "  --seed S        the random choices (default 1)\n"
    "  --pause-ms MS   longest pause inside a write caught half-way (default 4)\n"
    "  --phase N       writes per phase (default 400): phases with message 1025 and\n"
    "                  model paths alternate with phases of GUID lists only, for the timer\n"
    "  --bytewise      every write byte by byte, each byte flushed (the last writes too)\n"
    "  --last-by-timer no message 1025 after the last writes: the plug-in's timer must take them\n"
    "  --hold          before 5 % of the writes, holds one of the three exchange files open\n"
    "                  without sharing for 1 to 10 ms (in phases with messages, 1025 posted meanwhile)\n"
    "  --guid GUID     a GUID the lists are drawn from (each list: 1 to 4 of them, no repeats)\n"
    "  --model PATH    a model path for File.fenwa; without any, File.fenwa is left alone\n"
    "Prints a summary, then 'last File.fenwa: PATH' and 'last GUID.fenwa: G1 G2 ...'.\n"
    "Exit code: 0 done; 1 a last write or the last message 1025 failed; 64 bad arguments.\n";

constexpr UINT poll_message = WM_USER + 1;
constexpr int hold_percent = 5;
constexpr unsigned longest_hold_ms = 10;

DWORD parent_process()
{
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM search_pointer)
{
    auto* search = reinterpret_cast<WindowSearch*>(search_pointer);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == search->process && std::wstring(name) == L"Tfrm_fenwa") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The plug-in's window in the viewer that started this program; without one
// (started from a shell), the first Tfrm_fenwa window, as any application finds it.
// Other viewers on the same desktop (test runs side by side) are left alone.
HWND plugin_window(DWORD viewer_process)
{
    WindowSearch search{viewer_process, nullptr};
    if (viewer_process)
        EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    return search.found ? search.found : FindWindowW(L"Tfrm_fenwa", nullptr);
}

struct Settings {
    long count = 1000;
    unsigned long seed = 1;
    unsigned pause_ms = 4;
    long phase = 400;
    bool bytewise = false;
    bool last_by_timer = false;
    bool hold = false;
    std::vector<std::wstring> guids;
    std::vector<std::wstring> models;
    std::wstring folder;
};

struct Tally {
    long guid_writes = 0, blank_lists = 0, model_writes = 0;
    long halves = 0, marks = 0, crlf = 0;
    long busy_writes = 0, timer_writes = 0, timer_restarts = 0;
    long posts = 0, post_failures = 0, sends = 0, send_failures = 0, refused_opens = 0;
    long holds = 0, holds_done = 0, holds_refused = 0, holds_missing = 0, hold_close_failures = 0;
};

[[noreturn]] void bad_arguments(const std::string& why)
{
    std::fprintf(stderr, "soak-writer: %s\n%s", why.c_str(), usage);
    std::exit(64);
}

Settings parse(int argc, wchar_t** argv)
{
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        auto value = [&]() -> std::wstring {
            if (i + 1 >= argc)
                bad_arguments(sim::wide_to_utf8(arg) + " needs a value");
            return argv[++i];
        };
        auto number = [&]() -> unsigned long {
            std::wstring text = value();
            wchar_t* end = nullptr;
            unsigned long n = std::wcstoul(text.c_str(), &end, 10);
            if (text.empty() || *end)
                bad_arguments(sim::wide_to_utf8(arg) + ": not a number: " + sim::wide_to_utf8(text));
            return n;
        };
        if (arg == L"--count") s.count = static_cast<long>(number());
        else if (arg == L"--seed") s.seed = number();
        else if (arg == L"--pause-ms") s.pause_ms = static_cast<unsigned>(number());
        else if (arg == L"--phase") s.phase = static_cast<long>(number());
        else if (arg == L"--bytewise") s.bytewise = true;
        else if (arg == L"--last-by-timer") s.last_by_timer = true;
        else if (arg == L"--hold") s.hold = true;
        else if (arg == L"--guid") s.guids.push_back(value());
        else if (arg == L"--model") s.models.push_back(value());
        else if (arg == L"--help" || arg == L"-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (!arg.empty() && arg[0] == L'-') bad_arguments("unknown option " + sim::wide_to_utf8(arg));
        else if (s.folder.empty()) s.folder = arg;
        else bad_arguments("one exchange folder only");
    }
    if (s.folder.empty())
        bad_arguments("no exchange folder");
    if (s.guids.empty())
        bad_arguments("no --guid");
    if (s.pause_ms == 0)
        s.pause_ms = 1;
    if (s.phase <= 0)
        bad_arguments("--phase: at least 1");
    return s;
}

class Writer {
public:
    explicit Writer(const Settings& settings) : s(settings), random(settings.seed) {}

    bool chance(int percent) { return static_cast<int>(random() % 100) < percent; }

    // One random list of GUIDs: 1 to 4 different ones, in random order.
    std::vector<std::wstring> random_list()
    {
        std::vector<std::wstring> pool = s.guids;
        std::size_t size = 1 + random() % (pool.size() < 4 ? pool.size() : 4);
        for (std::size_t i = 0; i < size; ++i)
            std::swap(pool[i], pool[i + random() % (pool.size() - i)]);
        pool.resize(size);
        return pool;
    }

    struct Format {
        bool mark;
        bool crlf;
    };
    Format random_format() { return {chance(25), chance(25)}; }

    // The file's bytes: UTF-16LE lines, separated by LF, or each ended by CR LF.
    static std::string bytes(const std::vector<std::wstring>& lines, Format format)
    {
        std::wstring text;
        if (format.mark)
            text += L'\xFEFF';
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (format.crlf)
                text += L"\r\n";   // the last line too
            else if (i + 1 < lines.size())
                text += L"\n";
        }
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    }

    std::string counted_bytes(const std::vector<std::wstring>& lines)
    {
        Format format = random_format();
        tally.marks += format.mark;
        tally.crlf += format.crlf;
        return bytes(lines, format);
    }

    // Writes the file through one handle: at once, or the first half, a
    // pause, then the rest, as a program caught half-way by the other side.
    bool write(const std::wstring& name, const std::string& data, bool in_halves)
    {
        std::wstring path = s.folder + L"\\" + name;
        std::FILE* file = _wfopen(path.c_str(), L"wb");
        if (!file) {
            ++tally.refused_opens;
            return false;
        }
        if (s.bytewise) {
            // A writer that hands over one byte at a time: every moment of
            // the write can be caught by the other side.
            bool ok = true;
            for (char byte : data) {
                ok &= std::fwrite(&byte, 1, 1, file) == 1;
                ok &= std::fflush(file) == 0;
            }
            return (std::fclose(file) == 0) && ok;
        }
        std::size_t half = in_halves ? data.size() / 2 : data.size();
        bool ok = std::fwrite(data.data(), 1, half, file) == half;
        if (in_halves) {
            ++tally.halves;
            std::fflush(file);
            Sleep(1 + static_cast<DWORD>(random() % s.pause_ms));
            ok &= std::fwrite(data.data() + half, 1, data.size() - half, file) == data.size() - half;
        }
        return (std::fclose(file) == 0) && ok;
    }

    bool post()
    {
        ++tally.posts;
        HWND window = plugin_window(viewer_process);
        if (window && PostMessageW(window, poll_message, 0, 0))
            return true;
        ++tally.post_failures;
        return false;
    }

    // Message 1025 sent and waited for: the plug-in has polled when it returns.
    void send()
    {
        ++tally.sends;
        HWND window = plugin_window(viewer_process);
        DWORD_PTR result = 0;
        if (!window || !SendMessageTimeoutW(window, poll_message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
            ++tally.send_failures;
    }

    void guid_write(bool in_halves)
    {
        ++tally.guid_writes;
        if (chance(3)) {
            ++tally.blank_lists;
            write(L"GUID.fenwa", chance(50) ? std::string() : counted_bytes({L" "}), in_halves);
        } else {
            write(L"GUID.fenwa", counted_bytes(random_list()), in_halves);
        }
    }

    // Keeps one exchange file open without sharing for a moment: every open
    // of the plug-in fails meanwhile. In phases with messages a poll is asked
    // for while it lasts. The choices come from the seed; whether the file
    // is there and free is the moment's.
    void maybe_hold(bool with_message)
    {
        if (!s.hold || !chance(hold_percent))
            return;
        ++tally.holds;
        static const wchar_t* const files[] = {L"GUID.fenwa", L"File.fenwa", L"Properties.fenwa"};
        std::wstring path = s.folder + L"\\" + files[random() % 3];
        DWORD hold_ms = 1 + static_cast<DWORD>(random() % longest_hold_ms);
        bool ask_for_poll = with_message && chance(50);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ++(GetLastError() == ERROR_SHARING_VIOLATION ? tally.holds_refused : tally.holds_missing);
            return;
        }
        ++tally.holds_done;
        if (ask_for_poll)
            post();
        Sleep(hold_ms);
        if (!CloseHandle(file))
            ++tally.hold_close_failures;
    }

    // Any file, any form, message 1025 now and then: the polls come from the messages.
    void busy_write()
    {
        ++tally.busy_writes;
        maybe_hold(true);
        bool in_halves = chance(30);
        if (!s.models.empty() && chance(20)) {
            ++tally.model_writes;
            write(L"File.fenwa", counted_bytes({s.models[random() % s.models.size()]}), in_halves);
            model_changed = true;
        } else {
            guid_write(in_halves);
        }
        if (chance(30))
            post();
        if (chance(50))
            Sleep(1);
    }

    // Only GUID lists, no message, a few milliseconds apart: the polls come
    // from the plug-in's timer, which File.fenwa changes would keep restarting.
    void timer_write()
    {
        ++tally.timer_writes;
        maybe_hold(false);
        guid_write(chance(30));
        Sleep(1 + static_cast<DWORD>(random() % 8));
    }

    // A File.fenwa caught half-written names no model; the plug-in asks the
    // viewer for it all the same and keeps its timer off until a model loads.
    // Two different complete paths, each polled at once, make sure one loads.
    void restart_timer()
    {
        if (s.models.size() < 2)
            return;
        ++tally.timer_restarts;
        std::size_t first = random() % s.models.size();
        std::size_t second = (first + 1 + random() % (s.models.size() - 1)) % s.models.size();
        for (std::size_t model : {first, second}) {
            write_surely(L"File.fenwa", bytes({s.models[model]}, random_format()));
            send();
        }
        model_changed = true;
    }

    // A last write must land: the plug-in may hold the file open for a moment.
    bool write_surely(const std::wstring& name, const std::string& data)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (write(name, data, false))
                return true;
            Sleep(10);
        }
        return false;
    }

    bool post_surely()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (post())
                return true;
            Sleep(10);
        }
        return false;
    }

    int run()
    {
        ULONGLONG start = GetTickCount64();
        for (long i = 0; i < s.count; ++i) {
            bool timer_phase = (i / s.phase) % 2 == 1;
            if (timer_phase && i % s.phase == 0)
                restart_timer();
            if (timer_phase)
                timer_write();
            else
                busy_write();
        }

        // The last complete writes, then one message 1025 and nothing else:
        // the plug-in's next poll takes exactly these.
        bool ok = true;
        std::wstring last_model;
        if (model_changed) {
            last_model = s.models[random() % s.models.size()];
            ok &= write_surely(L"File.fenwa", bytes({last_model}, random_format()));
        }
        std::vector<std::wstring> last_list = random_list();
        ok &= write_surely(L"GUID.fenwa", bytes(last_list, random_format()));
        if (!s.last_by_timer)
            ok &= post_surely();
        double seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;

        std::printf("soak-writer: %ld writes in %.2f s: %ld of GUID.fenwa (%ld blank), %ld of File.fenwa; "
                    "%ld in two halves, %ld with a mark, %ld with CR LF\n",
                    s.count, seconds, tally.guid_writes, tally.blank_lists, tally.model_writes, tally.halves,
                    tally.marks, tally.crlf);
        std::printf("soak-writer: %ld writes in phases with message 1025, %ld in phases left to the timer "
                    "(%ld started by two model paths sent with 1025)\n",
                    tally.busy_writes, tally.timer_writes, tally.timer_restarts);
        std::printf("soak-writer: 1025 posted %ld times (%ld failed), sent %ld times (%ld failed); %ld opens refused\n",
                    tally.posts, tally.post_failures, tally.sends, tally.send_failures, tally.refused_opens);
        if (s.hold)
            std::printf("soak-writer: %ld holds: %ld held a file without sharing, %ld found it in use, %ld found no file"
                        " (%ld closes failed)\n",
                        tally.holds, tally.holds_done, tally.holds_refused, tally.holds_missing,
                        tally.hold_close_failures);
        if (model_changed)
            std::printf("last File.fenwa: %s\n", sim::wide_to_utf8(last_model).c_str());
        std::printf("last GUID.fenwa:");
        for (const std::wstring& guid : last_list)
            std::printf(" %s", sim::wide_to_utf8(guid).c_str());
        std::printf("\n");
        if (!ok)
            std::printf("soak-writer: a last write or the last message 1025 failed\n");
        std::fflush(stdout);
        return ok ? 0 : 1;
    }

private:
    const Settings& s;
    std::mt19937 random;
    Tally tally;
    bool model_changed = false;
    DWORD viewer_process = parent_process();
};

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Settings settings = parse(argc, argv);
    return Writer(settings).run();
}
