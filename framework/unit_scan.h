// The one scan for a code unit in a text: the zero unit that ends what
// InFile reads, the CR the exchange drops, the LF it splits lists at.
#pragma once

#include <emmintrin.h>   // SSE2: part of every x86-64 processor, the only one this plug-in is built for

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// Copies the block at `from` to `to` (which may overlap it, but not within
// the block's reach ahead of `from`) and gives block_matches of it: one load
// serves both. For moving a text's units down while looking at them.
inline unsigned move_block(const char16_t* from, char16_t* to, char16_t unit)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), high);
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, wanted), _mm_cmpeq_epi16(high, wanted))));
}

// True when none of the four blocks at `at` holds `unit`: the compares of
// 64 units joined before one test, for the long stretches that hold none.
inline bool none_in_four_blocks(const char16_t* at, char16_t unit)
{
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    __m128i any = _mm_setzero_si128();
    for (std::ptrdiff_t i = 0; i < 8; ++i)
        any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * i)), wanted));
    return _mm_movemask_epi8(any) == 0;
}

// The first `unit` in [first, last), or `last`.
template <class Unit>
const Unit* find_unit(const Unit* first, const Unit* last, Unit unit)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    using Text = std::conditional_t<sizeof(Unit) == 1, char, char16_t>;
    const auto* at = reinterpret_cast<const Text*>(first);
    const auto wanted = static_cast<Text>(unit);
    if constexpr (sizeof(Unit) == 2) {
        while (last - first >= 4 * unit_block && none_in_four_blocks(at, wanted)) {
            first += 4 * unit_block;
            at += 4 * unit_block;
        }
    }
    for (; last - first >= unit_block; first += unit_block, at += unit_block)
        if (const unsigned found = block_matches(at, wanted); found != 0)
            return first + std::countr_zero(found);
    return std::find(first, last, unit);
}
