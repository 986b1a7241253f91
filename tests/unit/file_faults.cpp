/*
 * Puts a counting file table in place of the platform's own: each file call is numbered, logged
 * and, when chosen, made to fail before it reaches the native table, which does the rest.
 * Constructing a FaultyFileTable creates the shared State and installs the wrappers; destroying it
 * puts the native table back and frees the state, so the wrappers may run only while one table
 * exists. Open streams are tracked from open to close, so streams left open and calls on unknown
 * streams can be reported afterwards.
 */
#include "file_faults.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/platform.h"

namespace file_faults {
namespace {

struct Stream {
    std::string name;
    // Set by a failed read or write, so a later error() reports 1 though the native stream has no
    // error.
    bool error = false;   // an injected read or write failure
};

struct State {
    std::size_t calls = 0;
    std::size_t failures = 0;
    std::optional<std::size_t> fail_from;
    Mode mode = Mode::once;
    std::map<std::FILE*, Stream> open;
    std::vector<std::string> log;
    std::vector<std::string> misuse;
};
State* state = nullptr;

const platform::FileApi& native() { return platform::native_file_api(); }

// The last part of a Windows-style path, as UTF-8 enough for the log.
std::string file_name(const std::u16string& path) {
    // For u"C:\\Models\\Third.ifc" the name is "Third.ifc"; any unit of 0x80 or above becomes '?'.
    const std::size_t slash = path.find_last_of(u"\\/");
    std::string name;
    for (char16_t unit : path.substr(slash == std::u16string::npos ? 0 : slash + 1))
        name += unit < 0x80 ? static_cast<char>(unit) : '?';
    return name;
}

// Counts the call; true when it is to fail.
bool count(const std::string& what) {
    const std::size_t call = ++state->calls;
    // With fail_from 3, once fails only call 3, while from_then_on fails 3, 4, 5 and on.
    const bool fails = state->fail_from && (state->mode == Mode::once ? call == *state->fail_from
                                                                       : call >= *state->fail_from);
    if (fails) ++state->failures;
    // The line begins with the call number, so a reader can take it back with stoul.
    state->log.push_back(std::to_string(call) + " " + what + (fails ? " FAILED" : ""));
    return fails;
}

// The stream's entry, or null after noting a call on a stream that is not open.
Stream* stream(std::FILE* file, const char* entry) {
    const auto found = state->open.find(file);
    if (found != state->open.end()) return &found->second;
    state->misuse.push_back(std::string(entry) + " on a stream that is not open");
    // A call on a stream that is not open still takes a number, so the numbering of later calls
    // stays the same.
    count(std::string(entry) + " (not open)");
    return nullptr;
}

std::FILE* open(const std::u16string& path, const char* mode) {
    if (count("open " + file_name(path) + " " + mode)) {
        // The native open is never made, so no stream is created or tracked.
        errno = EACCES;
        return nullptr;
    }
    std::FILE* file = native().open(path, mode);
    if (file) state->open[file] = Stream{file_name(path)};
    return file;
}

std::size_t read(void* buffer, std::size_t size, std::FILE* file) {
    Stream* s = stream(file, "read");
    if (!s) return 0;
    if (count("read " + s->name)) {
        // The error is remembered so that error() reports it after the short read or write returns
        // 0.
        s->error = true;
        return 0;
    }
    return native().read(buffer, size, file);
}

std::size_t write(const void* data, std::size_t size, std::FILE* file) {
    Stream* s = stream(file, "write");
    if (!s) return 0;
    if (count("write " + s->name)) {
        s->error = true;
        return 0;
    }
    return native().write(data, size, file);
}

int error(std::FILE* file) {
    Stream* s = stream(file, "error");
    if (!s) return 1;
    if (count("error " + s->name)) return 1;
    return s->error ? 1 : native().error(file);
}

long long size(std::FILE* file) {
    Stream* s = stream(file, "size");
    if (!s) return -1;
    if (count("size " + s->name)) return -1;
    return native().size(file);
}

int close(std::FILE* file) {
    Stream* s = stream(file, "close");
    if (!s) return EOF;
    const bool fails = count("close " + s->name);
    // The stream is closed for real and untracked even when the close is reported as failed, so it
    // never counts as left open.
    state->open.erase(file);
    const int result = native().close(file);
    return fails ? EOF : result;
}

// A failed replace leaves both files as they were, as when Windows refuses
// to replace a file that another program holds open.
bool replace(const std::u16string& from, const std::u16string& to) {
    if (count("replace " + file_name(from) + " " + file_name(to))) return false;
    return native().replace(from, to);
}

bool remove(const std::u16string& path) {
    if (count("remove " + file_name(path))) return false;
    return native().remove(path);
}

}  // namespace

FaultyFileTable::FaultyFileTable() {
    // Only one table may exist, since all wrappers share the single state pointer.
    if (state) throw std::logic_error("a FaultyFileTable is already installed");
    state = new State;
    // The initializer is positional, so the wrappers must follow the member order of
    // platform::FileApi.
    platform::file_api() = {open, read, write, error, close, size, replace, remove};
}

FaultyFileTable::~FaultyFileTable() {
    // The native table goes back before the state is freed, so no wrapper can run on freed state.
    platform::file_api() = platform::native_file_api();
    delete state;
    state = nullptr;
}

void FaultyFileTable::fail_at(std::size_t call, Mode mode) {
    // The call number counts from 1 over every call made since the table was built.
    state->fail_from = call;
    state->mode = mode;
}

// Counting and logging go on; only the failing stops.
void FaultyFileTable::stop_failing() { state->fail_from.reset(); }

std::size_t FaultyFileTable::calls() const { return state->calls; }

std::size_t FaultyFileTable::failures() const { return state->failures; }

const std::vector<std::string>& FaultyFileTable::log() const { return state->log; }

std::vector<std::string> FaultyFileTable::open_streams() const {
    std::vector<std::string> names;
    for (const auto& [file, s] : state->open) names.push_back(s.name);
    return names;
}

const std::vector<std::string>& FaultyFileTable::misuse() const { return state->misuse; }

}  // namespace file_faults
