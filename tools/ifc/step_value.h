// Attribute values of a STEP instance, as views into the file text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ifc::step {

struct Value {
    enum class Kind : std::uint8_t { missing, derived, reference, integer, real, string, enumeration, binary, list, typed };
    Kind kind = Kind::missing;
    // integer, real: the literal; string: the body between the quotes (still
    // escaped); enumeration: the name between the dots; binary: the digits;
    // typed: the type name as written.
    std::string_view text;
    std::uint64_t reference = 0;
    std::vector<Value> items;  // list: its elements; typed: its parameters
};

// Parses the attribute list of an instance (the text between its outer
// parentheses), at most `limit` attributes. Throws ReadError naming the fault.
std::vector<Value> parse_attributes(std::string_view args, std::size_t limit = static_cast<std::size_t>(-1));
// The same into `values`, reusing its storage.
void parse_attributes(std::string_view args, std::size_t limit, std::vector<Value>& values);

// The number of a real or integer value; throws ReadError for any other value.
double number_of(const Value& value);

}  // namespace ifc::step
