// One event of the exchange from the viewer's message loop: a poll (timer
// tick, message 1025), a viewer event (model loaded, selection changed) or
// the toggle. Everything runs on the viewer's UI thread, but the viewer may
// run its message loop inside a call of the plug-in's own into the viewer
// (load_ifc, select, select_many: a progress display pumps messages), and so
// start an event while another one waits further up the stack.
#pragma once

#include <memory>

#include "bridge/exchange_scratch.h"
#include "bridge/plugin.h"

class Plugin::ExchangeEvent {
public:
    explicit ExchangeEvent(Plugin& plugin) : plugin(plugin), outer_scratch(plugin.scratch)
    {
        if (plugin.event_depth > 0) {
            // Memory the waiting event still reads must stay where it is.
            own_scratch = std::make_unique<ExchangeScratch>();
            plugin.scratch = own_scratch.get();
        }
        ++plugin.event_depth;
    }

    ~ExchangeEvent()
    {
        plugin.scratch = outer_scratch;
        if (--plugin.event_depth == 0)
            plugin.kept_scratch.give_back_large();   // nothing further up can hold it now
    }

    ExchangeEvent(const ExchangeEvent&) = delete;
    ExchangeEvent& operator=(const ExchangeEvent&) = delete;

    // Started inside a call of the plug-in's own into the viewer: the
    // operation that made the call is not done yet.
    bool nested() const { return own_scratch != nullptr; }

private:
    Plugin& plugin;
    ExchangeScratch* const outer_scratch;
    std::unique_ptr<ExchangeScratch> own_scratch;
};
