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

std::optional<Value> read_value(const std::filesystem::path& folder, std::string_view name) {
    const std::optional<std::u16string> text = fx::read_text(fx::exchange_file(folder, name));
    if (!text) return std::nullopt;
    if (name == fx::model_file) return Value(fx::model_path_from_text(*text));
    if (name == fx::selection_file) return Value(fx::guids_from_text(*text));
    return Value(fx::properties_from_text(*text));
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
    // a state of its own.
    std::array<std::optional<Value>, watched_files.size()> last;
    for (std::size_t i = 0; i < watched_files.size(); ++i) last[i] = read_value(folder, watched_files[i]);
    err << "fenwa-peer: watching " << path_to_utf8(folder) << " (Ctrl+C to stop)" << std::endl;

    long changes = 0;
    for (;;) {
        std::this_thread::sleep_for(interval);
        for (std::size_t i = 0; i < watched_files.size(); ++i) {
            std::optional<Value> now = read_value(folder, watched_files[i]);
            if (now == last[i]) continue;
            if (json)
                print_change_json(out, watched_files[i], now);
            else
                print_change(out, watched_files[i], now);
            out.flush();   // a reader at the other end of a pipe sees it at once
            last[i] = std::move(now);
            if (count && ++changes >= *count) return exit_ok;
        }
    }
}

}  // namespace fenwa_peer
