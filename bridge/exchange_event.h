// One event of the exchange from the viewer's message loop: a poll (timer
// tick, message 1025), a viewer event (model loaded, selection changed) or
// the toggle. Everything runs on the viewer's UI thread, but the viewer may
// run its message loop inside a call of the exchange's own into the viewer
// (load_ifc, select, select_many: a progress display pumps messages), and so
// start an event while another one waits further up the stack.
#pragma once

#include <memory>

#include "bridge/exchange.h"
#include "bridge/exchange_scratch.h"

class Exchange::Event {
public:
    explicit Event(Exchange& exchange) : exchange(exchange), outer_scratch(exchange.scratch)
    {
        if (exchange.event_depth > 0) {
            // Memory the waiting event still reads must stay where it is.
            own_scratch = std::make_unique<ExchangeScratch>();
            exchange.scratch = own_scratch.get();
        }
        ++exchange.event_depth;
    }

    ~Event()
    {
        exchange.scratch = outer_scratch;
        if (--exchange.event_depth == 0)
            exchange.kept_scratch.give_back_large();   // nothing further up can hold it now
    }

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Started inside a call of the exchange's own into the viewer: the
    // operation that made the call is not done yet.
    bool nested() const { return own_scratch != nullptr; }

private:
    Exchange& exchange;
    ExchangeScratch* const outer_scratch;
    std::unique_ptr<ExchangeScratch> own_scratch;
};
