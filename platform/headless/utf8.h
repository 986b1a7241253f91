// The headless backend's one UTF-8 codec: POSIX paths are UTF-8, and its
// "ANSI code page" is UTF-8 too.
#pragma once

#include <string>
#include <string_view>

namespace platform::headless {

// Appends `text` as UTF-8; a lone surrogate becomes U+FFFD, as Windows
// converts it.
void append_utf8(std::string& out, std::u16string_view text);

// UTF-8 to UTF-16; a byte that starts no complete sequence stands for itself.
std::u16string from_utf8(std::string_view text);

}  // namespace platform::headless
