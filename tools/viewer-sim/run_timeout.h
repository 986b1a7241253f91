// How long a command lets the message loop run while it waits for something
// (a program to end, a line of its output, a state of the plug-in): a bound
// that only a failure reaches, RUN_TIMEOUT seconds (default 60).
#pragma once

#include "tools/viewer-sim/script.h"
#include "tools/viewer-sim/text.h"

namespace sim {

inline unsigned run_timeout_ms(const Context& c)
{
    double seconds = 60;
    if (auto found = c.variables.find("RUN_TIMEOUT"); found != c.variables.end()) {
        auto value = parse_number(found->second);
        if (!value || *value <= 0)
            throw Failure("RUN_TIMEOUT: a number of seconds, got " + found->second);
        seconds = *value;
    }
    return static_cast<unsigned>(seconds * 1000);
}

}  // namespace sim
