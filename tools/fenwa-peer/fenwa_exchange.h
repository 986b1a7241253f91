// fenwa_exchange.h - the application side of the Fenwa exchange folder.
//
// The fenwa plug-in inside BIM Vision and an external application share three
// small files in one folder:
//   File.fenwa        the path of the model the viewer shows or is to load
//   GUID.fenwa        IFC GUIDs of the selected objects, one per line
//   Properties.fenwa  the properties of the first selected object (plug-in only)
// Every file is UTF-16LE text without a terminating zero. The plug-in writes no
// byte-order mark and separates lines with a single LF; it accepts a mark,
// CR LF line ends and blanks around the text. Posting message 1025 to its
// window of class "Tfrm_fenwa" makes it read the files at once instead of at
// its next one-second poll.
//
// Writes replace a file in one step (a temporary file renamed over it), so the
// plug-in never reads half of one. The plug-in writes its own files in place,
// so a reader can find one empty or cut short: reads settle, handing over a
// file only once two reads `settle` apart (100 ms) found it the same. A
// missing file reads as nothing; a missing
// exchange folder, a file that cannot be read and a failed write throw
// ExchangeError. No file the plug-in writes is ever removed: its answer to a
// request is told by the files changing after it (wait_for_answer).
//
// Header-only, C++20, standard library only (plus <windows.h> on Windows, for
// the rename and message 1025). Paths are std::filesystem::path; text is
// UTF-16 in std::u16string, with UTF-8 converters for the shell side from
// fenwa_utf8.h, which stays beside this file.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "fenwa_utf8.h"

namespace fenwa_exchange {

inline constexpr std::string_view model_file = "File.fenwa";
inline constexpr std::string_view selection_file = "GUID.fenwa";
inline constexpr std::string_view properties_file = "Properties.fenwa";

// The exchange folder, the platform's separator, the name: no normalising, so
// a folder that ends with a separator gives two, just as the plug-in does.
inline std::filesystem::path exchange_file(const std::filesystem::path& folder,
                                           std::string_view name) {
    std::filesystem::path path = folder;
    path += std::filesystem::path::preferred_separator;
    path += name;
    return path;
}

// ---------------------------------------------------------------------------
// UTF-8 <-> UTF-16, by fenwa_utf8.h: an unpaired surrogate, and each maximal
// ill-formed part of the UTF-8 input, becomes U+FFFD instead of failing. Ask
// fenwa_utf8::is_utf8 or is_utf16 first where a replaced character would name
// another file or other objects.

using fenwa_utf8::utf16_to_utf8;
using fenwa_utf8::utf8_to_utf16;

// ---------------------------------------------------------------------------
// Bytes of a file <-> text.

struct WriteOptions {
    bool byte_order_mark = false;   // start with 0xFF 0xFE
    bool crlf = false;              // end every line with CR LF, the last one too
};

// False for a line that would not come back as one line: one holding LF, CR
// or a zero unit (which ends the text for the plug-in).
inline bool is_one_line(std::u16string_view line) {
    return line.find_first_of(std::u16string_view(u"\n\r\0", 3)) == std::u16string_view::npos;
}

// The lines as file content. Without `crlf` the lines are joined by single LFs
// with none after the last, as the plug-in writes them. A text whose first
// unit's low byte is 0xFF (U+00FF, U+01FF, U+FEFF...) would be taken for one
// behind a mark and lose that unit: it gets a mark in front, which every
// reader skips, and reads back as written.
inline std::string encode_lines(const std::vector<std::u16string>& lines,
                                WriteOptions options = {}) {
    std::size_t units = 0;
    for (const std::u16string& line : lines) units += line.size() + 2;
    std::string bytes;
    bytes.reserve(2 + 2 * units);
    const auto put = [&bytes](char16_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    const bool looks_like_mark = !lines.empty() && !lines.front().empty() && (lines.front().front() & 0xFF) == 0xFF;
    if (options.byte_order_mark || looks_like_mark) put(u'\uFEFF');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && !options.crlf) put(u'\n');
        for (const char16_t unit : lines[i]) put(unit);
        if (options.crlf) {
            put(u'\r');
            put(u'\n');
        }
    }
    return bytes;
}

// File content as text, read the way the plug-in reads it: a first byte 0xFF
// drops the first two bytes (a little-endian mark; the second byte is not
// looked at), then little-endian units up to the end or the first zero unit.
// An odd final byte is dropped.
inline std::u16string decode(std::string_view bytes) {
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF)
        bytes.remove_prefix(bytes.size() >= 2 ? 2 : 1);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                                | static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Normalising, as the plug-in does before it compares.

// Removes every unit up to U+0020 (blanks, CR, LF, all control characters)
// from both ends.
inline std::u16string trim(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    return std::u16string(text);
}

// Splits at every LF: n separators give n+1 lines, empty ones included.
inline std::vector<std::u16string> split_lines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u'\n', start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::u16string_view::npos) return lines;
        start = end + 1;
    }
}

// File.fenwa's text as the model path the plug-in sees.
inline std::u16string model_path_from_text(std::u16string_view text) {
    return trim(text);
}

// GUID.fenwa's text as the GUIDs the plug-in looks up: trimmed, every CR
// removed, split at LF. Blanks inside the list stay; a blank text is no GUID.
inline std::vector<std::u16string> guids_from_text(std::u16string_view text) {
    std::u16string list = trim(text);
    std::erase(list, u'\r');
    if (list.empty()) return {};
    return split_lines(list);
}

// ---------------------------------------------------------------------------
// Properties.fenwa: one "name = value" line per property. The plug-in escapes
// each line by doubling backslashes and writing an LF as backslash + n.

struct Property {
    std::u16string name;
    std::u16string value;
    bool operator==(const Property&) const = default;
};

// One pass from left to right: "\\" is one backslash, "\n" an LF; any other
// backslash stays as it is.
inline std::u16string unescape_line(std::u16string_view line) {
    std::u16string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && (line[i + 1] == u'\\' || line[i + 1] == u'n')) {
            out += line[i + 1] == u'n' ? u'\n' : u'\\';
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Splits a decoded line at the first " = ". A line without one is all name.
inline Property split_property(std::u16string_view line) {
    const std::size_t at = line.find(u" = ");
    if (at == std::u16string_view::npos) return {std::u16string(line), {}};
    return {std::u16string(line.substr(0, at)), std::u16string(line.substr(at + 3))};
}

// Properties.fenwa's text as properties, split at LF only. A CR right before
// an LF goes with it (a file written with CR LF line ends); any other CR stays
// in its value. A final line end starts no empty line. Not trimmed: a value
// may end in blanks, and a value-less line ends with " = ". An empty text
// has none.
inline std::vector<Property> properties_from_text(std::u16string_view text) {
    std::u16string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) lines += text[i];
    if (!lines.empty() && lines.back() == u'\n') lines.pop_back();
    std::vector<Property> properties;
    if (lines.empty()) return properties;
    for (const std::u16string& line : split_lines(lines))
        properties.push_back(split_property(unescape_line(line)));
    return properties;
}

// ---------------------------------------------------------------------------
// Errors. A missing file is no error: it reads as nothing (std::nullopt). A
// missing exchange folder, a file that cannot be read (a folder in its place,
// no permission) and a write that fails throw ExchangeError, which names the
// folder or the exchange file.

class ExchangeError : public std::runtime_error {
public:
    enum class Kind { folder_not_found, cannot_read, cannot_write };

    ExchangeError(Kind kind, std::filesystem::path path, const std::string& reason = {})
        : std::runtime_error(message(kind, path, reason)), kind_(kind), path_(std::move(path)) {}

    Kind kind() const noexcept { return kind_; }
    // The exchange folder (folder_not_found) or the exchange file.
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    static std::string message(Kind kind, const std::filesystem::path& path, const std::string& reason) {
        const std::u8string utf8 = path.u8string();
        const std::string shown(utf8.begin(), utf8.end());
        switch (kind) {
        case Kind::folder_not_found: return "exchange folder not found: " + shown;
        case Kind::cannot_read: return "cannot read " + shown + ": " + reason;
        case Kind::cannot_write: break;
        }
        return "cannot write " + shown + ": " + reason;
    }

    Kind kind_;
    std::filesystem::path path_;
};

// ---------------------------------------------------------------------------
// Files. Each read or write opens, does all its work and closes, like the
// plug-in.

namespace detail {

// Windows refuses to replace or remove a file that another process has open
// without delete sharing, as the plug-in has for a moment while it reads or
// writes one; such a step is tried again for this long.
inline constexpr std::chrono::milliseconds busy_timeout{2000};
inline constexpr std::chrono::milliseconds retry_pause{10};
inline constexpr int read_attempts = 10;

struct FileState {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const FileState&) const = default;
};

inline std::optional<FileState> file_state(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileState{size, written};
}

// The plug-in writes whole units and never ends a text inside a pair.
inline bool looks_cut_short(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return true;
    return bytes.size() >= 2 && (static_cast<unsigned char>(bytes.back()) & 0xFC) == 0xD8;
}

inline bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

inline std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

inline void require_folder(const std::filesystem::path& folder) {
    if (!is_folder(folder)) throw ExchangeError(ExchangeError::Kind::folder_not_found, folder);
}

// Why `path` could not be used, in words.
inline std::string reason(const std::filesystem::path& path, std::error_code error) {
    if (is_folder(path)) return "it is a folder";
    return error ? error.message() : "failed";
}

inline std::error_code last_errno() {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

// The whole file. Nothing, with `error` clear, when it does not exist;
// nothing, with `error` set, when it cannot be opened or read.
inline std::optional<std::string> read_once(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const std::error_code failure = last_errno();
        if (!std::filesystem::exists(path, error) && !error) return std::nullopt;
        error = failure;
        return std::nullopt;
    }
    // istream::read turns a failing read (a folder opened as a file, say)
    // into badbit instead of letting it throw.
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (file.bad()) {
        error = last_errno();
        return std::nullopt;
    }
    return bytes;
}

// Replaces `target` by `source` in one step.
inline bool rename_over(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::error_code& error) {
#ifdef _WIN32
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return false;
#else
    std::filesystem::rename(source, target, error);
    return !error;
#endif
}

inline void remove_if_there(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

// Runs `step` until it succeeds, for at most busy_timeout on Windows. Elsewhere
// a failure is final: nothing holds a file busy.
template <class Step>
bool retry_while_busy(Step step) {
#ifdef _WIN32
    const auto deadline = std::chrono::steady_clock::now() + busy_timeout;
#else
    const auto deadline = std::chrono::steady_clock::now();
#endif
    while (!step()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(retry_pause);
    }
    return true;
}

}  // namespace detail

// The file's bytes; nothing when it does not exist. A read that overlapped a
// write (the file changed meanwhile, or the bytes end in half a unit or half
// a pair) is tried again a few times. Throws ExchangeError when the folder
// is missing or the file cannot be read.
inline std::optional<std::string> read_bytes(const std::filesystem::path& path) {
    std::optional<std::string> bytes;
    std::error_code error;
    for (int attempt = 0; attempt < detail::read_attempts; ++attempt) {
        const auto before = detail::file_state(path);
        bytes = detail::read_once(path, error);
        if (!bytes && !error) {
            detail::require_folder(detail::folder_of(path));
            return std::nullopt;
        }
        if (!bytes && detail::is_folder(path))
            throw ExchangeError(ExchangeError::Kind::cannot_read, path, "it is a folder");
        if (bytes) {
            const auto after = detail::file_state(path);
            if (before && before == after && after->size == bytes->size() && !detail::looks_cut_short(*bytes))
                return bytes;
        }
        std::this_thread::sleep_for(detail::retry_pause);   // Windows: being replaced right now
    }
    if (!bytes) throw ExchangeError(ExchangeError::Kind::cannot_read, path, detail::reason(path, error));
    return bytes;
}

// Writes the whole file in one step: a temporary file in the same folder,
// renamed over the target. A reader sees the old bytes or the new ones,
// never a part. Throws ExchangeError when the folder is missing or the file
// cannot be written; no temporary file is left then.
inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    using Kind = ExchangeError::Kind;
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(std::random_device{}()) + ".tmp";
    errno = 0;
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
        const std::error_code failure = detail::last_errno();
        detail::require_folder(detail::folder_of(path));
        throw ExchangeError(Kind::cannot_write, path, detail::reason(path, failure));
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (file.fail()) {
        const std::error_code failure = detail::last_errno();
        detail::remove_if_there(temporary);
        throw ExchangeError(Kind::cannot_write, path, failure.message());
    }
    std::error_code error;
    if (!detail::retry_while_busy([&] { return detail::rename_over(temporary, path, error); })) {
        detail::remove_if_there(temporary);
        throw ExchangeError(Kind::cannot_write, path, detail::reason(path, error));
    }
}

// ---------------------------------------------------------------------------
// Settled reads. The plug-in writes its files in place: it empties a file on
// opening and fills it before closing, and it creates Properties.fenwa before
// it asks the viewer for the properties. A read can catch the file empty or
// cut short at any moment of that, with nothing in the bytes to tell. So a
// file is handed over only once it has settled: two reads `settle` apart found
// the same bytes, and the file's size and time did not change in between.

// How long a file must stay the same to count as finished.
inline constexpr std::chrono::milliseconds default_settle{100};
// How long a read waits for a file that keeps changing before it gives up.
inline constexpr std::chrono::milliseconds settle_timeout{5000};

namespace detail {

// One read with the file's state after it: what two reads compare.
struct Reading {
    std::optional<std::string> bytes;
    std::optional<FileState> state;
    bool operator==(const Reading&) const = default;
};

inline Reading read_with_state(const std::filesystem::path& path) {
    Reading reading;
    reading.bytes = read_bytes(path);
    reading.state = file_state(path);
    return reading;
}

// The file once two reads with `pause()` between them agree: its bytes, or
// nothing for a missing file. Nothing at all when it was still changing at
// `timeout`. `pause` sleeps for the settle time (tests play the writer there).
template <class Pause>
std::optional<std::optional<std::string>> read_settled_with(const std::filesystem::path& path,
                                                            std::chrono::milliseconds timeout, Pause pause) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Reading last = read_with_state(path);
    for (;;) {
        pause();
        Reading next = read_with_state(path);
        if (next == last) return std::move(next.bytes);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        last = std::move(next);
    }
}

// The same with a real pause of `settle`; a settle of zero reads once.
inline std::optional<std::optional<std::string>> try_read_settled(const std::filesystem::path& path,
                                                                  std::chrono::milliseconds settle,
                                                                  std::chrono::milliseconds timeout) {
    if (settle <= std::chrono::milliseconds::zero()) return read_bytes(path);
    return read_settled_with(path, timeout, [settle] { std::this_thread::sleep_for(settle); });
}

}  // namespace detail

// The file's bytes once the writer has finished them (see above); nothing
// when it does not exist. Throws ExchangeError like read_bytes, and when the
// file kept changing for settle_timeout.
inline std::optional<std::string> read_settled_bytes(const std::filesystem::path& path,
                                                     std::chrono::milliseconds settle = default_settle) {
    std::optional<std::optional<std::string>> bytes = detail::try_read_settled(path, settle, settle_timeout);
    if (!bytes)
        throw ExchangeError(ExchangeError::Kind::cannot_read, path,
                            "it kept changing for " + std::to_string(settle_timeout.count() / 1000) + " s");
    return std::move(*bytes);
}

inline std::optional<std::u16string> read_text(const std::filesystem::path& path,
                                               std::chrono::milliseconds settle = default_settle) {
    std::optional<std::string> bytes = read_settled_bytes(path, settle);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

// The model path in File.fenwa as the plug-in sees it; nothing when there is no file.
inline std::optional<std::u16string> read_model_path(const std::filesystem::path& folder,
                                                     std::chrono::milliseconds settle = default_settle) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, model_file), settle);
    if (!text) return std::nullopt;
    return model_path_from_text(*text);
}

// The GUIDs in GUID.fenwa as the plug-in looks them up; nothing when there is no file.
inline std::optional<std::vector<std::u16string>> read_selection(const std::filesystem::path& folder,
                                                                 std::chrono::milliseconds settle = default_settle) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, selection_file), settle);
    if (!text) return std::nullopt;
    return guids_from_text(*text);
}

// Properties.fenwa decoded; nothing when there is no file.
inline std::optional<std::vector<Property>> read_properties(const std::filesystem::path& folder,
                                                            std::chrono::milliseconds settle = default_settle) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, properties_file), settle);
    if (!text) return std::nullopt;
    return properties_from_text(*text);
}

// ---------------------------------------------------------------------------
// Requests: a write that asks the viewer for something, and the plug-in's
// answer to it. The plug-in answers a GUID list that differs from the one it
// has by selecting the objects and writing Properties.fenwa (GUID.fenwa too,
// when the viewer reports the selection back); a new model path by loading
// it and then selecting the objects of GUID.fenwa, when it names any. It
// ignores the list it has already, the path of the model that is open and a
// path it could not open before: such a request gets no answer.
//
// An answer is told by the two files the plug-in writes changing after the
// request, by content or by time. Nothing is removed to make room for it.

// One file at one moment. Its time alone cannot tell a new write (FAT keeps
// 2 s, other systems a few milliseconds, and the plug-in may write the same
// bytes again), so Properties.fenwa's content counts too. GUID.fenwa, which
// may hold a million GUIDs, is told by its size and time only: a list the
// plug-in writes is followed by Properties.fenwa anyway.
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type::rep written = 0;
    std::uint64_t content = 0;   // FNV-1a of the bytes; 0 when not read
    bool operator==(const FileStamp&) const = default;
};

// The two files the plug-in writes in answer.
struct Snapshot {
    FileStamp properties;
    FileStamp selection;
    bool operator==(const Snapshot&) const = default;
};

namespace detail {

inline std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

}  // namespace detail

// The file as it is now, its content too; throws ExchangeError like read_bytes.
inline FileStamp stamp_file(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = read_bytes(path);
    if (!bytes) return {};
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    return {true, bytes->size(), error ? 0 : written.time_since_epoch().count(), detail::fnv1a(*bytes)};
}

// The file's size and time only; throws ExchangeError like read_bytes.
inline FileStamp stamp_file_without_content(const std::filesystem::path& path) {
    if (const std::optional<detail::FileState> state = detail::file_state(path))
        return {true, state->size, state->written.time_since_epoch().count(), 0};
    if (detail::is_folder(path)) throw ExchangeError(ExchangeError::Kind::cannot_read, path, "it is a folder");
    std::error_code error;
    if (std::filesystem::exists(path, error))
        throw ExchangeError(ExchangeError::Kind::cannot_read, path, error ? error.message() : "failed");
    detail::require_folder(detail::folder_of(path));
    return {};
}

inline Snapshot take_snapshot(const std::filesystem::path& folder) {
    return {stamp_file(exchange_file(folder, properties_file)),
            stamp_file_without_content(exchange_file(folder, selection_file))};
}

struct Request {
    bool written = false;     // the file was replaced (a write that fails throws)
    bool answer_due = false;  // the plug-in will act on it and write Properties.fenwa
    Snapshot before;          // the answer files just before the plug-in could answer
    explicit operator bool() const { return written; }
};

namespace detail {

// The last request of this process for each folder, for wait_for_answer(folder).
struct LastRequests {
    std::mutex mutex;
    std::map<std::filesystem::path, Snapshot> by_folder;
};

inline LastRequests& last_requests() {
    static LastRequests requests;
    return requests;
}

inline std::filesystem::path request_key(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(folder, error);
    key = (error ? folder : key).lexically_normal();
    return key.has_filename() || !key.has_relative_path() ? key : key.parent_path();
}

inline void remember_request(const std::filesystem::path& folder, const Snapshot& before) {
    LastRequests& requests = last_requests();
    const std::lock_guard lock(requests.mutex);
    requests.by_folder[request_key(folder)] = before;
}

inline std::optional<Snapshot> remembered_request(const std::filesystem::path& folder) {
    LastRequests& requests = last_requests();
    const std::lock_guard lock(requests.mutex);
    const auto found = requests.by_folder.find(request_key(folder));
    if (found == requests.by_folder.end()) return std::nullopt;
    return found->second;
}

// A file that cannot be read is no reason not to write the request: `read`
// gives nothing for it then. A missing folder still throws.
template <class Read>
auto unless_unreadable(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const ExchangeError& error) {
        if (error.kind() != ExchangeError::Kind::cannot_read) throw;
        return {};
    }
}

// The write's guess whether an answer is due reads once, without settling:
// it is a guess either way (it cannot see what the plug-in remembers), and a
// request is not delayed.
inline constexpr std::chrono::milliseconds no_settle{0};

inline std::optional<std::u16string> normalised_guids(const std::filesystem::path& folder) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, selection_file), no_settle);
    if (!text) return std::nullopt;
    std::u16string list = trim(*text);
    std::erase(list, u'\r');
    return list;
}

inline Request send(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                    bool answer_due) {
    Request request;
    request.answer_due = answer_due;
    request.before.properties =
        unless_unreadable([&] { return stamp_file(exchange_file(folder, properties_file)); });
    write_bytes(exchange_file(folder, name), bytes);
    request.written = true;
    // Taken after the write: the request itself is no answer.
    request.before.selection =
        unless_unreadable([&] { return stamp_file_without_content(exchange_file(folder, selection_file)); });
    remember_request(folder, request.before);
    return request;
}

}  // namespace detail

// Asks the viewer to select the objects with these GUIDs. Throws
// std::invalid_argument, and writes nothing, when a GUID is not one line.
inline Request write_selection(const std::filesystem::path& folder, const std::vector<std::u16string>& guids,
                               WriteOptions options = {}) {
    for (const std::u16string& guid : guids)
        if (!is_one_line(guid)) throw std::invalid_argument("a GUID cannot hold LF, CR or U+0000");
    const std::string bytes = encode_lines(guids, options);
    std::u16string wanted = trim(decode(bytes));
    std::erase(wanted, u'\r');
    const auto in_place = detail::unless_unreadable([&] { return detail::normalised_guids(folder); });
    const bool due = !wanted.empty() && in_place != wanted;
    return detail::send(folder, selection_file, bytes, due);
}

// Asks the viewer to load the model at `model_path`. Throws
// std::invalid_argument, and writes nothing, when it is not one line.
inline Request write_model_path(const std::filesystem::path& folder, const std::u16string& model_path,
                                WriteOptions options = {}) {
    if (!is_one_line(model_path)) throw std::invalid_argument("a model path cannot hold LF, CR or U+0000");
    const std::string bytes = encode_lines({model_path}, options);
    const std::u16string wanted = model_path_from_text(decode(bytes));
    const auto in_place = detail::unless_unreadable([&] { return read_model_path(folder, detail::no_settle); });
    const auto guids = detail::unless_unreadable([&] { return detail::normalised_guids(folder); });
    const bool due = !wanted.empty() && in_place != wanted && guids && !guids->empty();
    return detail::send(folder, model_file, bytes, due);
}

// Waits until the plug-in has answered a request: it has written
// Properties.fenwa or GUID.fenwa since `before` was taken, and neither has
// then changed for `settle` (the plug-in creates Properties.fenwa first and
// fills it in a moment later). False when `timeout` passed without it, as
// for a request that the plug-in ignores. Throws ExchangeError when the
// folder is missing or a file cannot be read.
inline bool wait_for_answer(const std::filesystem::path& folder, const Snapshot& before,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            std::chrono::milliseconds settle = std::chrono::milliseconds(100)) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    std::optional<Snapshot> seen;
    auto since = clock::now();
    for (;;) {
        const auto now = clock::now();
        const Snapshot current = take_snapshot(folder);
        if (current != before) {
            if (current == seen) {
                if (now - since >= settle) return true;
            } else {
                seen = current;
                since = now;
            }
        }
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline bool wait_for_answer(const std::filesystem::path& folder, const Request& request,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            std::chrono::milliseconds settle = std::chrono::milliseconds(100)) {
    return wait_for_answer(folder, request.before, timeout, settle);
}

// The same for the last write_selection or write_model_path of this process
// to `folder`; without one, for whatever the plug-in writes from now on.
inline bool wait_for_answer(const std::filesystem::path& folder,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            std::chrono::milliseconds settle = std::chrono::milliseconds(100)) {
    const std::optional<Snapshot> before = detail::remembered_request(folder);
    return wait_for_answer(folder, before ? *before : take_snapshot(folder), timeout, settle);
}

// ---------------------------------------------------------------------------
// Message 1025 (WM_USER + 1) to the plug-in's hidden window makes it read the
// exchange files now instead of at its next one-second poll.
//
// Every viewer of a user may run the plug-in, on the same folder. The viewer
// switched on last holds the exchange of its folder; the others switched off
// take nothing from it. Each plug-in window shows the identity of the folder
// whose exchange it holds as its window property "Fenwa.exchange.folder".
enum class Poke { posted, no_window, refused, not_windows };

namespace detail {
// FNV-1a, 64 bits, one byte after the other; 0 counts as 1 (0 means no folder).
class Fnv1a {
public:
    void add(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xFFu;
            hash_ *= 0x100000001b3u;
        }
    }
    std::uint64_t value() const { return hash_ == 0 ? 1 : hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};
}  // namespace detail

// The identity of a folder as the file system knows it: FNV-1a over its
// volume's serial number (4 bytes) and its file index (8 bytes), low bytes
// first, as GetFileInformationByHandle reports them for the folder.
inline std::uint64_t file_system_identity(std::uint32_t volume_serial, std::uint64_t file_index) {
    detail::Fnv1a hash;
    hash.add(volume_serial, 4);
    hash.add(file_index, 8);
    return hash.value();
}

// The identity of a folder that cannot be opened, from its path alone: the
// same for every spelling that differs in '/' or '\', ASCII letter case,
// `.` and `..` steps or backslashes at the end. FNV-1a over the UTF-16 units
// of the normalised path, low byte first.
inline std::uint64_t path_identity(std::u16string_view path) {
    std::u16string text(path);
    for (char16_t& unit : text) {
        if (unit == u'/') unit = u'\\';
        else if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    // A share's root, \\SERVER\SHARE, stays whole; a drive's "C:" is the first step.
    std::u16string root;
    std::size_t start = 0;
    if (text.starts_with(u"\\\\")) {
        const std::size_t server_end = text.find(u'\\', 2);
        const std::size_t share_end = server_end == std::u16string::npos ? server_end : text.find(u'\\', server_end + 1);
        start = share_end == std::u16string::npos ? text.size() : share_end;
        root = text.substr(0, start);
    }
    std::vector<std::u16string> steps;
    for (std::size_t at = start; at <= text.size();) {
        std::size_t next = text.find(u'\\', at);
        if (next == std::u16string::npos) next = text.size();
        const std::u16string step = text.substr(at, next - at);
        if (step == u"..") {
            if (steps.size() > 1 || (steps.size() == 1 && !root.empty())) steps.pop_back();   // never the root
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        at = next + 1;
    }
    std::u16string normalised = root;
    for (std::size_t i = 0; i < steps.size(); ++i) normalised += (i == 0 && root.empty() ? u"" : u"\\") + steps[i];
    detail::Fnv1a hash;
    for (const char16_t unit : normalised) hash.add(unit, 2);
    return hash.value();
}

// The identity of a folder, as the plug-in shows it: the same however the
// folder is spelled, through a link, a junction, a mapped drive, a short
// name or a \\?\ path: the file system's identity of the folder; where it
// cannot be opened, its path's. Never 0. (Off Windows, the device and inode
// stand for the volume and the index.)
inline std::uint64_t folder_identity(std::u16string_view path) {
    const std::u16string text(path);
#ifdef _WIN32
    const HANDLE folder = CreateFileW(reinterpret_cast<const wchar_t*>(text.c_str()), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(folder, &information) != 0 &&
                           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(folder);
        if (known)
            return file_system_identity(information.dwVolumeSerialNumber,
                                        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
    }
#else
    std::error_code error;
    const std::filesystem::path native(fenwa_utf8::utf16_to_utf8(text));
    struct stat status {};
    if (!text.empty() && std::filesystem::is_directory(native, error) && ::stat(native.c_str(), &status) == 0)
        return file_system_identity(static_cast<std::uint32_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
#endif
    return path_identity(path);
}

// Of the plug-in windows found, in the order found, each with the folder
// identity its exchange holds (0 while off): the index of the one to poke
// for `folder`: the one that holds it; else, for no folder (0), one that
// holds any; else the first. Nothing when none was found.
inline std::optional<std::size_t> window_to_poke(const std::vector<std::uint64_t>& held, std::uint64_t folder) {
    if (held.empty()) return std::nullopt;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i] != 0 && (folder == 0 || held[i] == folder)) return i;
    return 0;
}

// The folder's path made whole against the current folder; a \\?\ or share
// path as it is (the runtime library would prefix the current drive to it).
inline std::u16string full_path(const std::filesystem::path& folder) {
    const std::u16string text = folder.u16string();
    if (text.starts_with(u"\\\\") || text.starts_with(u"//")) return text;
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(folder, error);
    return error ? text : whole.u16string();
}

#ifdef _WIN32
namespace detail {
// Every plug-in window of the desktop, and the folder each one's exchange holds.
inline void plugin_windows(std::vector<HWND>& windows, std::vector<std::uint64_t>& held) {
    for (HWND found = nullptr; (found = FindWindowExW(nullptr, found, L"Tfrm_fenwa", nullptr)) != nullptr;) {
        windows.push_back(found);
        held.push_back(reinterpret_cast<std::uintptr_t>(GetPropW(found, L"Fenwa.exchange.folder")));
    }
}
}  // namespace detail
#endif

// Whether the plug-in's window exists; nothing off Windows, where it cannot be looked for.
inline std::optional<bool> plugin_window_present() {
#ifdef _WIN32
    return FindWindowW(L"Tfrm_fenwa", nullptr) != nullptr;
#else
    return std::nullopt;
#endif
}

// Whether one of the plug-in windows holds the exchange of `folder`, however
// either spells it; nothing off Windows, where it cannot be looked for.
inline std::optional<bool> folder_held(const std::filesystem::path& folder) {
#ifdef _WIN32
    std::vector<HWND> windows;
    std::vector<std::uint64_t> held;
    detail::plugin_windows(windows, held);
    const std::uint64_t wanted = folder_identity(full_path(folder));
    for (const std::uint64_t identity : held)
        if (identity == wanted) return true;
    return false;
#else
    (void)folder;
    return std::nullopt;
#endif
}

// Posts message 1025 to the viewer that holds the exchange of `folder` (any
// viewer when none does); with no folder, to one whose exchange is on.
inline Poke request_read_now(const std::filesystem::path& folder = {}) {
#ifdef _WIN32
    std::vector<HWND> windows;
    std::vector<std::uint64_t> held;
    detail::plugin_windows(windows, held);
    const std::uint64_t wanted =
        folder.empty() ? 0 : folder_identity(full_path(folder));
    const std::optional<std::size_t> chosen = window_to_poke(held, wanted);
    if (!chosen) return Poke::no_window;
    return PostMessageW(windows[*chosen], WM_USER + 1, 0, 0) != 0 ? Poke::posted : Poke::refused;
#else
    (void)folder;
    return Poke::not_windows;
#endif
}

}  // namespace fenwa_exchange
