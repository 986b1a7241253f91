// The tests' steering of the headless backend: tests may include it, no
// layer of the product may.
#include "headless_testing/headless.h"

using probe_reset = decltype(&platform::headless::reset);
