// The viewer's language files: UTF-8, one `key=value` entry a line, `#`
// starts a comment line. Values are kept exactly (a trailing blank stays).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace sim {

std::map<std::string, std::u16string> parse_language_text(const std::string& utf8);
// Nullopt with a reason when the file cannot be read.
std::optional<std::map<std::string, std::u16string>> read_language_file(const std::u16string& path, std::string& problem);

}  // namespace sim
