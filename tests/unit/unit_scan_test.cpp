// The one unit scan, both widths, against a plain loop: every length up to
// beyond two rounds of four blocks, the unit looked for at every place,
// alone or with a second one after it, among fillers whose bits come near
// the unit's.
#include "framework/unit_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class Unit>
const Unit* plain_find(const Unit* first, const Unit* last, Unit unit) {
    while (first != last && *first != unit) ++first;
    return first;
}

template <class Unit>
void expect_every_place_found(const std::vector<Unit>& looked_for, const std::vector<Unit>& fillers) {
    for (Unit unit : looked_for) {
        for (Unit filler : fillers) {
            if (filler == unit) continue;
            for (std::size_t length = 0; length <= 140; ++length) {
                std::basic_string<Unit> text(length, filler);
                const Unit* const first = text.data();
                ASSERT_EQ(find_unit(first, first + length, unit), first + length) << "none, length " << length;
                for (std::size_t at = 0; at < length; ++at) {
                    std::basic_string<Unit> with = text;
                    with[at] = unit;
                    if (at + 3 < length) with[at + 3] = unit;
                    const Unit* const begin = with.data();
                    ASSERT_EQ(find_unit(begin, begin + length, unit), plain_find(begin, begin + length, unit))
                        << "at " << at << " of " << length << ", unit " << +unit << ", filler " << +filler;
                    ASSERT_EQ(find_unit(begin + at + 1, begin + length, unit),
                              plain_find(begin + at + 1, begin + length, unit));
                }
            }
        }
    }
}

TEST(UnitScan, SixteenBitUnitsGiveTheFirstOrTheEnd) {
    expect_every_place_found<char16_t>({u'\0', u'\r', u'\n', u'\uFFFF', u'\u8000'},
                                       {u'a', u'\u0D00', u'\u000C', u'\u800D', u'\0', u'\uFFFE'});
}

TEST(UnitScan, BytesGiveTheFirstOrTheEnd) {
    expect_every_place_found<char>({'\n', '\0', '\r', '\xFF', '\x80'}, {'a', '\x0B', '\x08', '\x8A', '\0', '\xFF', '\x7F'});
}

}  // namespace
