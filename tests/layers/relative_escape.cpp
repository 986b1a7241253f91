// The same bridge header reached by a path relative to this file, which the
// compiler resolves before any include path: the dll layer may read it, a
// layer below the bridge may not (the check of the files read refuses it).
#include "../../bridge/model_path.h"

using probe_model_path_rule = decltype(&exchange::is_model_path_to_load);
