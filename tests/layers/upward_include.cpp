// A bridge header by its public name: the dll layer may include it, a layer
// below the bridge may not (the compiler does not find it).
#include "bridge/model_path.h"

using probe_model_path_rule = decltype(&exchange::is_model_path_to_load);
