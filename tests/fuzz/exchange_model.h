// The exchange files' format and normalising in plain words, unit by unit:
// the oracle the fuzz targets check the product and the peers against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace fuzz {

// The format in plain words: a first byte 0xFF drops the first two bytes;
// then little-endian units up to a zero unit (which is consumed) or up to
// fewer than two bytes left (an odd last byte is dropped).
struct ExchangeModel {
    std::string bytes;
    std::size_t at = 0;

    void skip_mark() {
        if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF) at = std::min<std::size_t>(2, bytes.size());
    }
    std::u16string next_text() {
        std::u16string text;
        while (at + 2 <= bytes.size()) {
            const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
            at += 2;
            if (unit == 0) return text;
            text += unit;
        }
        at = bytes.size();
        return text;
    }
};

// Normalising in plain words, unit by unit: drop units up to U+0020 at both
// ends, then drop every CR.
inline std::u16string model_trim(const std::u16string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

inline std::u16string model_remove_cr(const std::u16string& text) {
    std::u16string kept;
    for (char16_t unit : text)
        if (unit != u'\r') kept += unit;
    return kept;
}

}  // namespace fuzz
