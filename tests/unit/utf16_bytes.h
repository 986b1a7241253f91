// Texts as the bytes of a UTF-16LE file, for tests that check files byte for byte.
#pragma once

#include <string>
#include <vector>

namespace test_bytes {

using Bytes = std::vector<unsigned char>;

inline Bytes little_endian(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

}  // namespace test_bytes
