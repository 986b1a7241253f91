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
// Header-only, C++20, standard library only (plus <windows.h> for the poke
// helper on Windows). Paths are std::filesystem::path; text is UTF-16 in
// std::u16string, with UTF-8 converters for the shell side.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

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
// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD instead of failing.

inline std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu
                      : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool valid = length != 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000)))
                      && !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

inline std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        const bool high = code >= 0xD800 && code < 0xDC00;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;   // an unpaired surrogate
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Bytes of a file <-> text.

struct WriteOptions {
    bool byte_order_mark = false;   // start with 0xFF 0xFE
    bool crlf = false;              // end every line with CR LF, the last one too
};

// The lines as file content. Without `crlf` the lines are joined by single LFs
// with none after the last, as the plug-in writes them.
inline std::string encode_lines(const std::vector<std::u16string>& lines,
                                WriteOptions options = {}) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && !options.crlf) text += u'\n';
        text += lines[i];
        if (options.crlf) text += u"\r\n";
    }
    std::string bytes = options.byte_order_mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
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

// Properties.fenwa's text as properties. Not trimmed: a value may end in
// blanks, and a value-less line ends with " = ". An empty text has none.
inline std::vector<Property> properties_from_text(std::u16string_view text) {
    std::vector<Property> properties;
    if (text.empty()) return properties;
    for (const std::u16string& line : split_lines(text))
        properties.push_back(split_property(unescape_line(line)));
    return properties;
}

// ---------------------------------------------------------------------------
// Files. Each read or write opens, does all its work and closes, like the
// plug-in; the result is empty / false when the file cannot be read / written.

inline std::optional<std::string> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // istream::read turns a failing read (a folder opened as a file, say)
    // into badbit instead of letting it throw.
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (file.bad()) return std::nullopt;
    return bytes;
}

inline bool write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

inline std::optional<std::u16string> read_text(const std::filesystem::path& path) {
    std::optional<std::string> bytes = read_bytes(path);
    if (!bytes) return std::nullopt;
    return decode(*bytes);
}

// Asks the viewer to load the model at `model_path`.
inline bool write_model_path(const std::filesystem::path& folder,
                             const std::u16string& model_path, WriteOptions options = {}) {
    return write_bytes(exchange_file(folder, model_file), encode_lines({model_path}, options));
}

// Asks the viewer to select the objects with these GUIDs.
inline bool write_selection(const std::filesystem::path& folder,
                            const std::vector<std::u16string>& guids, WriteOptions options = {}) {
    return write_bytes(exchange_file(folder, selection_file), encode_lines(guids, options));
}

inline std::optional<std::u16string> read_model_path(const std::filesystem::path& folder) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, model_file));
    if (!text) return std::nullopt;
    return model_path_from_text(*text);
}

inline std::optional<std::vector<std::u16string>> read_selection(const std::filesystem::path& folder) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, selection_file));
    if (!text) return std::nullopt;
    return guids_from_text(*text);
}

inline std::optional<std::vector<Property>> read_properties(const std::filesystem::path& folder) {
    std::optional<std::u16string> text = read_text(exchange_file(folder, properties_file));
    if (!text) return std::nullopt;
    return properties_from_text(*text);
}

// ---------------------------------------------------------------------------
#ifdef _WIN32
// Message 1025 (WM_USER + 1) to the plug-in's hidden window makes it read the
// exchange files now. False when no viewer with the plug-in is running.
inline constexpr UINT read_now_message = WM_USER + 1;

inline bool request_read_now() {
    const HWND window = FindWindowW(L"Tfrm_fenwa", nullptr);
    return window != nullptr && PostMessageW(window, read_now_message, 0, 0) != 0;
}
#endif

}  // namespace fenwa_exchange
