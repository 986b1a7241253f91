// A header of the headless backend's own: the platform layer may include it,
// the layers above may not (it is not among the platform's public headers).
#include "platform/headless/headless_state.h"

using probe_settings = decltype(&platform::headless::detail::settings);
