// The viewer's functions: one pointer each, found by name once at attach,
// and one wrapper each that answers like an absent function while its
// pointer is null.
#pragma once

#include "host/viewer_records.h"
#include "platform/linkage.h"

namespace viewer {

namespace signature {
using H = Handle;
using Id = ObjectId;
using N = Count;
using Rgb = Color;
using Cb = Callback;
using T = Text;
using T8 = Text8;
}  // namespace signature
using namespace signature;

// `params` and `args` are parenthesised lists already.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VIEWER_FUNCTION(result, name, absent, params, args) extern result(*p_##name) params;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION

#define VIEWER_FUNCTION(result, name, absent, params, args) FENWA_VIEWER_LINKAGE result name params;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION

// Looks every name up in the main program, once; later calls do nothing.
void load_viewer_functions();

// How many names the table holds, and each one in look-up order (for tests and traces).
inline constexpr const char* function_names[] = {
#define VIEWER_FUNCTION(result, name, absent, params, args) #name,
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
};
inline constexpr unsigned function_count = sizeof(function_names) / sizeof(function_names[0]);
static_assert(function_count == 134);

}  // namespace viewer
