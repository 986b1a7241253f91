// STEP string literals <-> UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace ifc {

// Decodes the body of a STEP string (between the outer quotes): '' -> ',
// \\ -> \, \X\hh (ISO 8859-1), \S\c (c + 128), \X2\hhhh...\X0\ (UTF-16),
// \X4\hhhhhhhh...\X0\ (UTF-32); \P?\ code page switches are dropped. Bytes
// outside ASCII are taken as UTF-8 (as newer exporters write), falling back
// to ISO 8859-1 for bytes that are not valid UTF-8. A backslash that starts no
// escape stays as it is (exporters write Windows paths that way).
// Throws ReadError for a malformed \X2\ or \X4\ run.
std::u16string decode_step_string(std::string_view body);

// Appends text as a STEP string literal, quotes included: printable ASCII as
// is, ' and \ doubled, everything else in \X2\...\X0\ runs.
void append_step_string(std::string& out, std::u16string_view text);

}  // namespace ifc
