#include "host/viewer_functions.h"

#include "platform/platform.h"

namespace viewer {

// `params` and `args` are parenthesised lists already.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VIEWER_FUNCTION(result, name, absent, params, args) result(*p_##name) params = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION

#define VIEWER_FUNCTION(result, name, absent, params, args) \
    result name params { return p_##name ? p_##name args : absent; }   // NOLINT(bugprone-macro-parentheses)
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION

void load_viewer_functions()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // Nothing is tested: a name the viewer lacks leaves its pointer null.
    platform::ProgramHandle program = platform::main_program();
#define VIEWER_FUNCTION(result, name, absent, params, args) \
    p_##name = reinterpret_cast<decltype(p_##name)>(platform::program_symbol(program, #name));
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
}

}  // namespace viewer
