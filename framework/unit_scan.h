// The one scan for a code unit in a text: the zero unit that ends what
// InFile reads, the CR the exchange drops, the LF it splits lists at.
#pragma once

#include <emmintrin.h>   // SSE2: part of every x86-64 processor, the only one this plug-in is built for

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

// The units looked at together: 16 units of either width. A list of GUIDs
// has an LF every 23 or 24 units, and the search for the next one mostly
// ends in the first or second block; a zero unit is mostly looked for over
// megabytes that hold none.
inline constexpr std::ptrdiff_t unit_block = 16;

// Bit i set where unit i of the block at `at` is `unit`: one compare of
// each 16 bytes, their results packed into one bit per unit. The runtime's
// memchr is no help here: under Wine it is msvcrt's byte loop, and there is
// none for 16-bit units.
inline unsigned block_matches(const char* at, char unit)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(units, _mm_set1_epi8(unit))));
}

inline unsigned block_matches(const char16_t* at, char16_t unit)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), wanted);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)), wanted);
    // Each compare gives 0 or -1 per unit; packed to bytes, they keep that.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// The first `unit` in [first, last), or `last`.
template <class Unit>
const Unit* find_unit(const Unit* first, const Unit* last, Unit unit)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    if constexpr (sizeof(Unit) == 1) {
        const char* at = reinterpret_cast<const char*>(first);
        for (; last - first >= unit_block; first += unit_block, at += unit_block)
            if (const unsigned found = block_matches(at, static_cast<char>(unit)); found != 0)
                return first + std::countr_zero(found);
    } else {
        for (; last - first >= unit_block; first += unit_block)
            if (const unsigned found = block_matches(first, static_cast<char16_t>(unit)); found != 0)
                return first + std::countr_zero(found);
    }
    return std::find(first, last, unit);
}
