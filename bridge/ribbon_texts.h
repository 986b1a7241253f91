// The texts of the plug-in's ribbon buttons. The viewer serves them from the
// plug-in's language file, whose format is the viewer's own: a viewer that
// cannot read our file, or a file without the key, gives no text. A button
// must never show a blank caption or hint, so the plug-in then uses its own
// English text for that key, the same words as lang.en.
#pragma once

#include "host/viewer_records.h"

namespace ribbon {

// The plug-in's own English text for a key of the language files; null for
// a key the plug-in does not use.
viewer::Text builtin_english(viewer::Text8 key);

// The viewer's text for `key` exactly as the viewer gives it, or the
// built-in English one when the viewer gives a null or empty text.
viewer::Text text(viewer::Handle viewer, viewer::Text8 key);

}  // namespace ribbon
