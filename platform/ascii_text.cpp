#include "platform/ascii_text.h"

namespace platform {

bool narrow_ascii(std::u16string_view text, std::string& out) {
    out.resize(text.size());
    // Plain pointers: a store through out's char may alias anything, even the
    // string's own pointer, and would keep the loop from being vectorised.
    const char16_t* const from = text.data();
    char* const to = out.data();
    const std::size_t count = text.size();
    char16_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        seen |= from[i];
        to[i] = static_cast<char>(from[i]);
    }
    return seen < 0x80;
}

}  // namespace platform
