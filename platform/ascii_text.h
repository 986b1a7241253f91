// ASCII narrowing shared by both backends' to_ansi: ASCII is the same bytes
// in every ANSI code page Windows can have as its system one (the UTF-8
// page 65001 included) and in UTF-8, so a text of ASCII units only (the GUID
// lists) needs no system conversion.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Narrows `text` unit by unit into `out`, a loop without branches the
// compiler vectorises. `out` is resized, not cleared first: a buffer kept
// from the last list is overwritten, and only what it grows by is filled.
// False, with `out` undefined, when a unit is not ASCII.
bool narrow_ascii(std::u16string_view text, std::string& out);

}  // namespace platform
