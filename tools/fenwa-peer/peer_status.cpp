// `fenwa-peer status`: what is in the exchange folder, and how old it is.
#include <cstdio>
#include <system_error>

#include "fenwa_exchange.h"
#include "peer_cli.h"

namespace fenwa_peer {

namespace fx = fenwa_exchange;

namespace {

// "38 bytes, written 2.4 s ago" or "missing".
std::string describe(const std::filesystem::path& path) {
    // When file_size fails, the same error_code is reused to tell a folder, an existing but
    // unreadable path, and a missing path apart.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        if (std::filesystem::is_directory(path, error)) return "not readable: it is a folder";
        return std::filesystem::exists(path, error) ? "not readable" : "missing";
    }
    const auto written = std::filesystem::last_write_time(path, error);
    // If only the write time cannot be read, the size is shown alone.
    if (error) return std::to_string(size) + " bytes";
    // Age is the file clock's now minus the write time; a write time in the future would give a
    // negative age, which is shown as 0.0.
    const double age = std::chrono::duration<double>(std::filesystem::file_time_type::clock::now() - written).count();
    char text[64];
    std::snprintf(text, sizeof text, "%ju bytes, written %.1f s ago", size, age < 0 ? 0.0 : age);
    return text;
}

}  // namespace

int status(const std::filesystem::path& folder, std::ostream& out, std::ostream& err) {
    std::error_code error;
    // An error from is_directory also counts as no folder.
    if (!std::filesystem::is_directory(folder, error)) {
        err << "fenwa-peer: exchange folder not found: " << path_to_utf8(folder) << '\n';
        return exit_no_folder;
    }
    out << "folder: " << path_to_utf8(std::filesystem::path(fx::full_path(folder))) << '\n';
    for (std::string_view name : {fx::model_file, fx::selection_file, fx::properties_file})
        out << name << ": " << describe(fx::exchange_file(folder, name)) << '\n';
    // An empty optional means the window was not looked for, which the message ties to non-Windows
    // systems.
    const std::optional<bool> window = fx::plugin_window_present();
    out << "plug-in window: "
        << (!window ? "not looked for (Windows only)" : *window ? "found (Tfrm_fenwa)" : "not found") << '\n';
    // The folder's hold is asked only when the window was found; an unknown answer from
    // folder_held prints as held by none.
    if (window && *window) {
        const std::optional<bool> held = fx::folder_held(folder);
        out << "exchange of this folder: " << (held && *held ? "held by a viewer" : "held by none (switched off)") << '\n';
    }
    return exit_ok;
}

}  // namespace fenwa_peer
