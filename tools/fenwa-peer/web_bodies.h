// The JSON bodies of the bridge's changes, read straight into the texts to
// write, without a document in between: {"guids": [GUID...]} for
// /v1/selection, {"path": PATH} for /v1/model, {"code": CODE} for
// /v1/session. Text work only: nothing is opened or written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fenwa_web {

// The texts a body holds, or why it was refused (`problem` not empty: the
// answer's error, for a 400). Other members of the object are ignored; the
// member given twice is refused (readers differ on which one counts).
struct BodyTexts {
    std::vector<std::u16string> texts;
    std::string problem;
};

// {"guids": [...]}: each GUID a text that may be written as one line of an
// exchange file (no LF, CR or U+0000).
BodyTexts selection_body(std::string_view body);

// {"path": ...} (for /v1/model) or {"code": ...} (for /v1/session): one text
// that may be written as one line; `texts` holds it alone.
BodyTexts one_text_body(std::string_view body, std::string_view member);

}  // namespace fenwa_web
