// The behaviour behind each exported viewer function: one pointer per name,
// null for the functions the simulator answers like an absent one.
#pragma once

#include "host/viewer_records.h"

namespace sim {

namespace sig {
using H = viewer::Handle;
using Id = viewer::ObjectId;
using N = viewer::Count;
using Rgb = viewer::Color;
using Cb = viewer::Callback;
using T = viewer::Text;
using T8 = viewer::Text8;
}  // namespace sig

namespace handlers {
using namespace sim::sig;
#define VIEWER_FUNCTION(result, name, absent, params, args) extern result(*name) params;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
}  // namespace handlers

// Fills the table with the simulator's behaviour.
void install_handlers();

}  // namespace sim
