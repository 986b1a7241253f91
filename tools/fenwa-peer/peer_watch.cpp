// `fenwa-peer watch`: polls the three exchange files and prints each change.
#include <array>
#include <thread>

#include "fenwa_exchange.h"
#include "peer_cli.h"
#include "peer_output.h"

namespace fenwa_peer {

namespace fx = fenwa_exchange;

namespace {

constexpr std::array watched_files = {fx::model_file, fx::selection_file, fx::properties_file};

// A change as a heading line and the new content indented below it, decoded
// the way the plug-in (or, for Properties.fenwa, the application) reads it.
void print_change(std::ostream& out, std::string_view name, const std::optional<std::string>& bytes) {
    if (!bytes) {
        out << name << " removed\n";
        return;
    }
    out << name << " changed:\n";
    const std::u16string text = fx::decode(*bytes);
    if (name == fx::model_file) {
        const std::u16string path = fx::model_path_from_text(text);
        if (!path.empty()) out << "  " << fx::utf16_to_utf8(path) << '\n';
    } else if (name == fx::selection_file) {
        print_guids(out, fx::guids_from_text(text), "  ");
    } else {
        print_properties(out, fx::properties_from_text(text), false, "  ");
    }
}

}  // namespace

int watch(const std::filesystem::path& folder, std::chrono::milliseconds interval,
          std::optional<long> count, std::ostream& out, std::ostream& err) {
    // Raw bytes are compared, so a rewrite with the same text is no change;
    // a missing file is a state of its own.
    std::array<std::optional<std::string>, watched_files.size()> last;
    for (std::size_t i = 0; i < watched_files.size(); ++i)
        last[i] = fx::read_bytes(fx::exchange_file(folder, watched_files[i]));
    err << "fenwa-peer: watching " << path_to_utf8(folder) << " (Ctrl+C to stop)" << std::endl;

    long changes = 0;
    for (;;) {
        std::this_thread::sleep_for(interval);
        for (std::size_t i = 0; i < watched_files.size(); ++i) {
            std::optional<std::string> now = fx::read_bytes(fx::exchange_file(folder, watched_files[i]));
            if (now == last[i]) continue;
            print_change(out, watched_files[i], now);
            out.flush();   // a reader at the other end of a pipe sees it at once
            last[i] = std::move(now);
            if (count && ++changes >= *count) return exit_ok;
        }
    }
}

}  // namespace fenwa_peer
