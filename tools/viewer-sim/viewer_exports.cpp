// The 134 functions of the viewer, exported by name from the simulator's
// executable with C linkage, as the plug-in looks them up. Each one traces
// the call and forwards it to its handler, or answers like an absent function.
// This file includes no system header: several names (select among them)
// must not meet the system's declarations.

#include "tools/viewer-sim/call_trace.h"
#include "tools/viewer-sim/viewer_handlers.h"

namespace sim::handlers {
#define VIEWER_FUNCTION(result, name, absent, params, args) result(*name) params = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
}  // namespace sim::handlers

using namespace sim::sig;

#define SIM_ARGUMENTS(...) __VA_ARGS__
#define VIEWER_FUNCTION(result, name, absent, params, args)                                    \
    extern "C" __declspec(dllexport) result name params                                        \
    {                                                                                          \
        return sim::dispatch<result>(#name, #params, sim::handlers::name,                      \
                                     []() -> result { return absent; }, SIM_ARGUMENTS args);  \
    }
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
