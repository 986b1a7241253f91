// The stand-in's output: one JSON object a line on standard output, flushed
// at once, so that a test or an application reading the pipe sees each line
// as soon as it happens.
#pragma once

#include <string>
#include <vector>

namespace sim {

class JsonLine {
public:
    JsonLine& text(const char* name, const std::u16string& value);
    JsonLine& text(const char* name, const std::string& utf8);
    JsonLine& text(const char* name, const char* utf8) { return text(name, std::string(utf8)); }
    JsonLine& number(const char* name, long long value);
    JsonLine& flag(const char* name, bool value);
    JsonLine& null(const char* name);
    JsonLine& texts(const char* name, const std::vector<std::u16string>& values);
    // The object as one line, without the line end.
    std::string str() const { return "{" + fields_ + "}"; }

private:
    void key(const char* name);
    std::string fields_;
};

// A JSON string of UTF-16 text, ASCII only: quotes, backslashes and control
// characters escaped, every code unit outside printable ASCII as \uXXXX (a
// pair stays a pair, a lone surrogate is kept as it is), so that no code page
// of the console or the pipe can change it.
std::string json_string(const std::u16string& text);

// Writes the line and a LF to standard output and flushes it.
void print_json(const JsonLine& line);
// Standard output as bytes: LF stays LF (no CR added by the runtime).
void json_output_binary();

}  // namespace sim
