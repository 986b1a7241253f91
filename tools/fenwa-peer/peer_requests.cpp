/*
 * Saves and reloads the request kept for one exchange folder, as a small text file in the
 * temporary folder, so a later run can compare the answer files with how they looked before. The
 * file name comes from a hash of the folder's key. The file itself repeats the key, then holds the
 * command, whether an answer is due, and one stamp line for each of the properties and selection
 * files. save_request writes these lines in a fixed order, and load_request reads them back in
 * that same order, giving nothing at the first mismatch.
 */
#include "peer_requests.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace fenwa_peer {

namespace fx = fenwa_exchange;

namespace {

// Format line: load_request turns away any file whose first line differs.
constexpr std::string_view first_line = "fenwa-peer request 1";

std::string folder_key(const std::filesystem::path& folder) {
    const std::u8string key = fx::detail::request_key(folder).u8string();
    return std::string(key.begin(), key.end());
}

// Name, then exists, size, written and content, separated by spaces; stamp_from reads the same
// fields back in this order.
std::string stamp_line(std::string_view name, const fx::FileStamp& stamp) {
    std::ostringstream line;
    line << name << ' ' << stamp.exists << ' ' << stamp.size << ' ' << stamp.written << ' ' << stamp.content;
    return line.str();
}

// Takes one whitespace-separated word and accepts it only when from_chars uses all of it, so "12x"
// or an out-of-range value fails instead of giving a partial number.
template <class Number>
bool number_from(std::istream& in, Number& value) {
    std::string word;
    if (!(in >> word)) return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

bool stamp_from(const std::string& line, std::string_view name, fx::FileStamp& stamp) {
    std::istringstream in(line);
    std::string word;
    int exists = 0;
    if (!(in >> word) || word != name || !number_from(in, exists)) return false;
    // Any nonzero number counts as existing.
    stamp.exists = exists != 0;
    return number_from(in, stamp.size) && number_from(in, stamp.written) && number_from(in, stamp.content);
}

}  // namespace

std::filesystem::path saved_request_path(const std::filesystem::path& folder) {
    // "fenwa-peer-" (11), 16 hex digits and ".request" (8) need 36 bytes with the terminator, well
    // inside 48.
    char name[48];
    std::snprintf(name, sizeof name, "fenwa-peer-%016llx.request",
                  static_cast<unsigned long long>(fx::detail::fnv1a(folder_key(folder))));
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    // With no temporary folder available, the file goes to the current directory.
    return (error ? std::filesystem::path(".") : temp) / name;
}

void save_request(const std::filesystem::path& folder, const SavedRequest& request) {
    const std::string text = std::string(first_line) + "\nfolder " + folder_key(folder) +
                             "\ncommand " + request.command + "\ndue " + (request.answer_due ? "1" : "0") +
                             "\n" + stamp_line(fx::properties_file, request.before.properties) +
                             "\n" + stamp_line(fx::selection_file, request.before.selection) + "\n";
    fx::write_bytes(saved_request_path(folder), text);
}

std::optional<SavedRequest> load_request(const std::filesystem::path& folder) {
    std::optional<std::string> bytes;
    // A read error counts as no saved request rather than reaching the caller.
    try {
        bytes = fx::read_bytes(saved_request_path(folder));
    } catch (const fx::ExchangeError&) {
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    std::istringstream in(*bytes);
    std::string line, folder_line, command, due, properties, selection;
    if (!std::getline(in, line) || line != first_line) return std::nullopt;
    // The folder itself, not only its hash, must match.
    if (!std::getline(in, folder_line) || folder_line != "folder " + folder_key(folder)) return std::nullopt;
    if (!std::getline(in, command) || !command.starts_with("command ")) return std::nullopt;
    if (!std::getline(in, due) || (due != "due 0" && due != "due 1")) return std::nullopt;
    // substr(8) drops the 8 characters of "command "; the two stamps are filled in below.
    SavedRequest request{command.substr(8), due == "due 1", {}};
    if (!std::getline(in, properties) || !stamp_from(properties, fx::properties_file, request.before.properties))
        return std::nullopt;
    if (!std::getline(in, selection) || !stamp_from(selection, fx::selection_file, request.before.selection))
        return std::nullopt;
    return request;
}

}  // namespace fenwa_peer
