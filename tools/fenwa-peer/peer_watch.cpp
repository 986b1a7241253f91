// `fenwa-peer watch`: polls the three exchange files and prints each change.
#include <array>
#include <thread>
#include <variant>

#include "fenwa_exchange.h"
#include "peer_cli.h"
#include "peer_output.h"

namespace fenwa_peer {

namespace fx = fenwa_exchange;

namespace {

constexpr std::array watched_files = {fx::model_file, fx::selection_file, fx::properties_file};

// A file's content as the reader on the other side takes it: the plug-in
// for File.fenwa and GUID.fenwa, the application for Properties.fenwa.
// Nothing when the file is missing.
using Value = std::variant<std::u16string, std::vector<std::u16string>, std::vector<fx::Property>>;

Value value_of(std::string_view name, std::u16string_view text) {
    if (name == fx::model_file) return Value(fx::model_path_from_text(text));
    if (name == fx::selection_file) return Value(fx::guids_from_text(text));
    return Value(fx::properties_from_text(text));
}

std::optional<Value> value_of(std::string_view name, const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    return value_of(name, fx::decode(*bytes));
}

// What a poll found: the file as one read saw it, maybe in the middle of a write.
std::optional<Value> glimpse(const std::filesystem::path& folder, std::string_view name) {
    return value_of(name, fx::read_bytes(fx::exchange_file(folder, name)));
}

// The file once it has settled (fenwa_exchange.h, settled reads); nothing
// when it was still changing after settle_timeout, to be looked at again at
// the next poll.
std::optional<std::optional<Value>> settled(const std::filesystem::path& folder, std::string_view name) {
    const auto bytes = fx::detail::try_read_settled(fx::exchange_file(folder, name), fx::default_settle,
                                                     fx::settle_timeout);
    if (!bytes) return std::nullopt;
    return value_of(name, *bytes);
}

// A heading line and the new content indented below it; a value's further
// lines are indented once more, so that they do not pass for properties.
void print_change(std::ostream& out, std::string_view name, const std::optional<Value>& value) {
    if (!value) {
        out << name << " removed\n";
        return;
    }
    out << name << " changed:\n";
    if (const auto* path = std::get_if<std::u16string>(&*value)) {
        if (!path->empty()) out << "  " << fx::utf16_to_utf8(*path) << '\n';
    } else if (const auto* guids = std::get_if<std::vector<std::u16string>>(&*value)) {
        print_guids(out, *guids, "  ");
    } else {
        print_properties(out, std::get<std::vector<fx::Property>>(*value), false, "  ", "    ");
    }
}

// {"file": NAME, "value": ...}: the path, the GUIDs, the properties, or null.
void print_change_json(std::ostream& out, std::string_view name, const std::optional<Value>& value) {
    out << "{\"file\": " << json_string(name) << ", \"value\": ";
    if (!value)
        out << "null";
    else if (const auto* path = std::get_if<std::u16string>(&*value))
        out << json_string(fx::utf16_to_utf8(*path));
    else if (const auto* guids = std::get_if<std::vector<std::u16string>>(&*value))
        out << json_texts(*guids);
    else
        out << json_properties(std::get<std::vector<fx::Property>>(*value), true);
    out << "}\n";
}

}  // namespace

int watch(const std::filesystem::path& folder, std::chrono::milliseconds interval,
          std::optional<long> count, bool json, std::ostream& out, std::ostream& err) {
    // Decoded content is compared: a rewrite that reads the same (the
    // plug-in's echo, a mark or CR LF added) is no change; a missing file is
    // a state of its own. A poll that sees a change reads the file again until
    // it has settled, so that a file caught in the middle of the plug-in's
    // write (empty, or cut short) is never told.
    std::array<std::optional<Value>, watched_files.size()> last;
    for (std::size_t i = 0; i < watched_files.size(); ++i) {
        std::optional<std::optional<Value>> value;
        while (!(value = settled(folder, watched_files[i]))) {}
        last[i] = std::move(*value);
    }
    err << "fenwa-peer: watching " << path_to_utf8(folder) << " (Ctrl+C to stop)" << std::endl;

    long changes = 0;
    for (;;) {
        std::this_thread::sleep_for(interval);
        for (std::size_t i = 0; i < watched_files.size(); ++i) {
            if (glimpse(folder, watched_files[i]) == last[i]) continue;
            std::optional<std::optional<Value>> now = settled(folder, watched_files[i]);
            if (!now || *now == last[i]) continue;
            if (json)
                print_change_json(out, watched_files[i], *now);
            else
                print_change(out, watched_files[i], *now);
            out.flush();   // a reader at the other end of a pipe sees it at once
            last[i] = std::move(*now);
            if (count && ++changes >= *count) return exit_ok;
        }
    }
}

}  // namespace fenwa_peer
