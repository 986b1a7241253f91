// The one scan for a code unit in a text: the zero unit that ends what
// InFile reads, the CR the exchange drops, the LF it splits lists at.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The first `unit` in [first, last), or `last`. A poll scans every unit of
// the exchange files, so each width is scanned the way measured fastest
// (natively and under Wine, where the runtime's memchr is a byte loop):
// - 16-bit units (a list as read, mostly without the unit looked for):
//   blocks of 32 units tested whole, a loop with no early exit that the
//   compiler turns into vector compares;
// - bytes (a list converted to 8 bits, an LF every 23 bytes): eight at a
//   time in a 64-bit word, twice as fast there as the blocks, which nearly
//   all hold an LF.
template <class Unit>
const Unit* find_unit(const Unit* first, const Unit* last, Unit unit)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    if constexpr (sizeof(Unit) == 1) {
        static_assert(std::endian::native == std::endian::little);   // the first byte in the lowest bits
        constexpr std::uint64_t low_bits = 0x0101010101010101;
        constexpr std::uint64_t high_bits = 0x8080808080808080;
        const std::uint64_t units = low_bits * static_cast<unsigned char>(unit);
        while (last - first >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, first, sizeof eight);
            const std::uint64_t x = eight ^ units;   // the unit looked for becomes a zero byte
            // The lowest flag marks exactly the first zero byte (higher flags may not).
            const std::uint64_t zero_bytes = (x - low_bits) & ~x & high_bits;
            if (zero_bytes != 0)
                return first + std::countr_zero(zero_bytes) / 8;
            first += 8;
        }
    } else {
        constexpr std::ptrdiff_t block = 32;
        while (last - first >= block) {
            unsigned found = 0;
            for (std::ptrdiff_t i = 0; i < block; ++i)
                found += first[i] == unit;
            if (found != 0)
                break;
            first += block;
        }
    }
    return std::find(first, last, unit);
}
