/*
 * Reads a language file whole and turns it into a map from each UTF-8 key to its value converted
 * to UTF-16. read_language_file only loads the bytes, and parse_language_text does all the
 * splitting.
 */
#include "tools/viewer-sim/language_file.h"

#include "tools/viewer-sim/text.h"

#include <cstdio>

namespace sim {

std::map<std::string, std::u16string> parse_language_text(const std::string& utf8)
{
    std::map<std::string, std::u16string> texts;
    // A UTF-8 byte-order mark at the very start is dropped, so it does not become part of the
    // first key.
    std::string content = utf8.rfind("\xEF\xBB\xBF", 0) == 0 ? utf8.substr(3) : utf8;
    std::size_t start = 0;
    // The <= lets a final line without a line end, or an empty text, take one pass. The break
    // below ends the loop.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t equals = line.find('=');
        // Only the first '=' splits the line, so a value may contain '=': "a=b=c" maps "a" to
        // "b=c". A later duplicate key overwrites the earlier one. Lines without '=' are skipped.
        if (!line.empty() && line[0] != '#' && equals != std::string::npos)
            texts[line.substr(0, equals)] = utf8_to_utf16(line.substr(equals + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return texts;
}

std::optional<std::map<std::string, std::u16string>> read_language_file(const std::u16string& path, std::string& problem)
{
    std::FILE* file = _wfopen(to_wide(path).c_str(), L"rb");
    if (!file) {
        problem = "no such file";
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    std::fclose(file);
    return parse_language_text(content);
}

}  // namespace sim
