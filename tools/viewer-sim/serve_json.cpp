/*
 * Builds one JSON object a line by appending each field's name and value to a text in call order,
 * commas between, and writes it to standard output in one write followed by a flush.
 */
#include "tools/viewer-sim/serve_json.h"

#include "tools/viewer-sim/text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace sim {

std::string json_string(const std::u16string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char16_t c : text) {
        switch (c) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(c >> shift) & 0xF];
    }
    return out + "\"";
}

void JsonLine::key(const char* name)
{
    // No comma before the first field; a name given twice is written twice.
    if (!fields_.empty())
        fields_ += ",";
    fields_ += json_string(utf8_to_utf16(name)) + ":";
}

JsonLine& JsonLine::text(const char* name, const std::u16string& value)
{
    key(name);
    fields_ += json_string(value);
    return *this;
}

JsonLine& JsonLine::text(const char* name, const std::string& utf8) { return text(name, utf8_to_utf16(utf8)); }

JsonLine& JsonLine::number(const char* name, long long value)
{
    key(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::flag(const char* name, bool value)
{
    key(name);
    fields_ += value ? "true" : "false";
    return *this;
}

JsonLine& JsonLine::null(const char* name)
{
    key(name);
    fields_ += "null";
    return *this;
}

JsonLine& JsonLine::texts(const char* name, const std::vector<std::u16string>& values)
{
    key(name);
    fields_ += "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        fields_ += (i ? "," : "") + json_string(values[i]);
    fields_ += "]";
    return *this;
}

void print_json(const JsonLine& line)
{
    std::string text = line.str() + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Call before the first print_json; until then the runtime in text mode turns each LF into CR LF.
void json_output_binary() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace sim
