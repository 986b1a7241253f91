// Text under POSIX: the "ANSI code page" is UTF-8, and the decimal separator
// is whatever a test has set, '.' until then.
#include "fenwa_utf8.h"
#include "platform/ascii_text.h"
#include "platform/platform.h"
#include "platform/headless/headless_state.h"

namespace platform {

void to_ansi(std::u16string_view text, std::string& out) {
    headless::detail::note_call("to_ansi");
    if (narrow_ascii(text, out)) return;
    out.clear();
    out.reserve(text.size());
    fenwa_utf8::append_utf8(out, text);   // a lone surrogate as U+FFFD, as Windows converts it
}

char16_t decimal_separator() {
    headless::detail::note_call("decimal_separator");
    return headless::detail::settings().decimal_separator;
}

}  // namespace platform
