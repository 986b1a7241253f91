// The plug-in as the benchmarks use it: loaded (so that its polling window
// exists), the exchange switched on before the folder is set, so that the
// toggle's poll reads nothing, and then the folder given, as the options
// button gives it.
#pragma once

#include <memory>
#include <string>

#include "bridge/plugin.h"

namespace bench {

inline std::unique_ptr<Plugin> switched_on_plugin(const std::u16string& exchange_dir)
{
    auto plugin = std::make_unique<Plugin>(nullptr);
    plugin->on_plugin_load(nullptr, nullptr);
    plugin->exchange.toggle();
    plugin->exchange_dir = exchange_dir;
    plugin->exchange.choose_folder(exchange_dir);
    return plugin;
}

}  // namespace bench
