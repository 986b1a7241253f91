// Paths given to the stand-in: Windows paths, relative ones taken from the
// current folder, and Linux paths (/home/...) seen through Wine's drive Z:.
#pragma once

#include <string>

namespace sim {

// The full Windows path: /linux/path -> Z:\linux\path; a relative path is
// completed from the current folder; separators end up as backslashes.
std::u16string full_windows_path(const std::u16string& path);
std::u16string full_windows_path(const std::string& utf8);

}  // namespace sim
