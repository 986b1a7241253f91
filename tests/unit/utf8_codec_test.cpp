// The UTF-8 codec against bytes written out by hand: every boundary of the
// encoding forms, unpaired surrogates wherever they stand, and each kind of
// ill-formed UTF-8 with the U+FFFD count of maximal subparts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fenwa_utf8.h"

namespace {

using namespace std::string_literals;

// Each byte as two uppercase hex digits and a space, so a failed comparison prints the bytes
// themselves; "\xC2\x80" gives "C2 80 ". The buffer of 4 holds the two digits, the space and
// snprintf's terminating zero.
std::string hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char byte : bytes) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X ", byte);
        out += buffer;
    }
    return out;
}

// The same for UTF-16, four digits per unit; the buffer of 8 has room for "FFFF " and the
// terminating zero.
std::string hex(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
        out += buffer;
    }
    return out;
}

// One text to encode, the bytes utf16_to_utf8 must give for it, and what is_utf16 must answer.
struct EncodeCase {
    const char* what;
    std::u16string text;
    std::string bytes;
    bool well_formed;   // no unpaired surrogate
};

// Texts holding a lone surrogate are brace lists of units because a u"" literal cannot hold one,
// and the s-suffixed literals keep a zero unit or byte that would otherwise end the string. Each
// unpaired surrogate becomes EF BF BD, U+FFFD in UTF-8, while a high followed by a low becomes one
// four-byte sequence; "two highs, then a low" thus gives a replacement and then the pair.
const EncodeCase encode_cases[] = {
    {"empty", u"", "", true},
    {"a zero unit", u"\0"s, "\x00"s, true},
    {"last one-byte form", u"\u007F", "\x7F", true},
    {"first two-byte form", u"\u0080", "\xC2\x80", true},
    {"last two-byte form", u"\u07FF", "\xDF\xBF", true},
    {"first three-byte form", u"\u0800", "\xE0\xA0\x80", true},
    {"just below the surrogates", u"\uD7FF", "\xED\x9F\xBF", true},
    {"just above the surrogates", u"\uE000", "\xEE\x80\x80", true},
    {"U+FEFF", u"\uFEFF", "\xEF\xBB\xBF", true},
    {"U+FFFF", u"\uFFFF", "\xEF\xBF\xBF", true},
    {"first supplementary character", {0xD800, 0xDC00}, "\xF0\x90\x80\x80", true},
    {"a supplementary character", {u'a', 0xD83D, 0xDE00, u'b'}, "a\xF0\x9F\x98\x80" "b", true},
    {"last character", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", true},
    {"lone high surrogate at the start", {0xD800, u'a'}, "\xEF\xBF\xBD" "a", false},
    {"lone high surrogate in the middle", {u'a', 0xDBFF, u'b'}, "a\xEF\xBF\xBD" "b", false},
    {"lone high surrogate at the end", {u'a', 0xD83D}, "a\xEF\xBF\xBD", false},
    {"lone low surrogate at the start", {0xDC00, u'a'}, "\xEF\xBF\xBD" "a", false},
    {"lone low surrogate in the middle", {u'a', 0xDE00, u'b'}, "a\xEF\xBF\xBD" "b", false},
    {"lone low surrogate at the end", {u'a', 0xDFFF}, "a\xEF\xBF\xBD", false},
    {"reversed pair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
    {"two highs, then a low", {0xD800, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
    {"a pair, then a low", {0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80\xEF\xBF\xBD", false},
    {"a high before a zero unit", {0xD800, 0x0000}, "\xEF\xBF\xBD\x00"s, false},
};

TEST(Utf8Codec, EncodesUtf16AsTheTableSays)
{
    for (const EncodeCase& c : encode_cases) {
        // Compared through hex so that a failure shows bytes rather than raw, possibly
        // unprintable, text.
        EXPECT_EQ(hex(fenwa_utf8::utf16_to_utf8(c.text)), hex(c.bytes)) << c.what;
        EXPECT_EQ(fenwa_utf8::is_utf16(c.text), c.well_formed) << c.what;
        // Appending onto "x" checks that append_utf8 keeps what is already there and adds exactly
        // the bytes utf16_to_utf8 gives.
        std::string appended = "x";
        fenwa_utf8::append_utf8(appended, c.text);
        EXPECT_EQ(appended, "x" + c.bytes) << c.what;
    }
}

// The decoding direction: bytes, the UTF-16 that utf8_to_utf16 must give, and what is_utf8 must
// answer.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u16string text;
    bool well_formed;
};

// Expected once for each maximal ill-formed subpart of the input.
constexpr char16_t R = 0xFFFD;

// Traced for the Unicode example: 61 is 'a'; F1 80 80 is a lead with the two continuations that
// fit it, cut short, so one R; E1 80 likewise one R; C2 is cut by 62, one R, then 'b'; 80 alone is
// one R, then 'c'; 80 and BF are each one R, then 'd'.
const DecodeCase decode_cases[] = {
    {"empty", "", u"", true},
    {"ASCII with a zero byte", "a\x00z"s, u"a\0z"s, true},
    {"last one-byte form", "\x7F", u"\u007F", true},
    {"first two-byte form", "\xC2\x80", u"\u0080", true},
    {"last two-byte form", "\xDF\xBF", u"\u07FF", true},
    {"first three-byte form", "\xE0\xA0\x80", u"\u0800", true},
    {"just below the surrogates", "\xED\x9F\xBF", u"\uD7FF", true},
    {"just above the surrogates", "\xEE\x80\x80", u"\uE000", true},
    {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF", true},
    {"U+FFFD itself", "\xEF\xBF\xBD", {R}, true},
    {"first four-byte form", "\xF0\x90\x80\x80", {0xD800, 0xDC00}, true},
    {"a supplementary character", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, true},
    {"last character", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}, true},
    // Overlong forms: the lead (C0, C1) or the first continuation byte does
    // not fit, so each byte is a subpart of its own.
    {"overlong NUL", "\xC0\x80", {R, R}, false},
    {"overlong slash", "\xC0\xAF", {R, R}, false},
    {"overlong two-byte, highest", "\xC1\xBF", {R, R}, false},
    {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}, false},
    {"overlong three-byte, highest", "\xE0\x9F\xBF", {R, R, R}, false},
    {"overlong four-byte", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
    {"overlong four-byte, highest", "\xF0\x8F\xBF\xBF", {R, R, R, R}, false},
    // Surrogates encoded in UTF-8 (CESU-8, WTF-8).
    {"first high surrogate encoded", "\xED\xA0\x80", {R, R, R}, false},
    {"last low surrogate encoded", "\xED\xBF\xBF", {R, R, R}, false},
    {"a pair encoded as two surrogates", "\xED\xA0\xBD\xED\xB8\x80", {R, R, R, R, R, R}, false},
    // Above U+10FFFF.
    {"U+110000", "\xF4\x90\x80\x80", {R, R, R, R}, false},
    {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}, false},
    {"lead F7", "\xF7\xBF\xBF\xBF", {R, R, R, R}, false},
    // Truncated sequences: a lead and the continuation bytes that fit it are one subpart.
    {"two-byte lead at the end", "a\xC3", {u'a', R}, false},
    {"three-byte form without its last byte", "\xE2\x82", {R}, false},
    {"three-byte form cut by ASCII", "\xE2\x82" "b", {R, u'b'}, false},
    {"four-byte form without its last byte", "\xF0\x9F\x98", {R}, false},
    {"four-byte form cut by ASCII", "\xF0\x9F\x98" "x", {R, u'x'}, false},
    {"four-byte form with only its lead", "\xF0" "ab", {R, u'a', u'b'}, false},
    {"cut by the next lead", "\xE2\x82\xE2\x82\xAC", {R, 0x20AC}, false},
    {"Unicode's example of maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}, false},
    // Bytes that never start a sequence.
    {"a lone continuation byte", "\x80", {R}, false},
    {"two continuation bytes", "\x80\xBF", {R, R}, false},
    {"a continuation byte after a whole sequence", "\xC3\xA9\xA9", {0x00E9, R}, false},
    {"five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}, false},
    {"six-byte form", "\xFC\x84\x80\x80\x80\x80", {R, R, R, R, R, R}, false},
    {"FE", "\xFE", {R}, false},
    {"FF", "\xFF", {R}, false},
    {"a UTF-16LE mark and text", "\xFF\xFE" "A\x00"s, {R, R, u'A', 0}, false},
    {"Latin-1", "Caf\xE9", {u'C', u'a', u'f', R}, false},
};

TEST(Utf8Codec, DecodesUtf8AsTheTableSays)
{
    for (const DecodeCase& c : decode_cases) {
        EXPECT_EQ(hex(fenwa_utf8::utf8_to_utf16(c.bytes)), hex(c.text)) << c.what;
        // An input with any replaced subpart, even EF BF BD itself excepted, must not count as
        // well-formed.
        EXPECT_EQ(fenwa_utf8::is_utf8(c.bytes), c.well_formed) << c.what;
        std::u16string appended = u"x";
        // Appending onto u"x" must leave the prefix and add exactly the decoded units.
        fenwa_utf8::append_utf16(appended, c.bytes);
        EXPECT_EQ(appended, u"x" + c.text) << c.what;
    }
}

// decode_utf8 reads only the first sequence and reports how many bytes it took, so trailing bytes
// are ignored: "A\xC3" gives 'A' with length 1. An ill-formed start takes its maximal subpart: F0
// 9F 98 before 'A' is 3 bytes, while E0 9F is 1, as 9F cannot follow E0.
TEST(Utf8Codec, DecodesOneSequenceWithItsLength)
{
    const struct {
        std::string bytes;
        char32_t code_point;
        std::size_t length;
        bool well_formed;
    } cases[] = {
        {"A\xC3", U'A', 1, true},
        {"\xC3\xA9" "A", 0xE9, 2, true},
        {"\xE2\x82\xAC\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x98\x80" "A", 0x1F600, 4, true},
        {"\xF0\x9F\x98" "A", 0xFFFD, 3, false},
        {"\xE0\x9F\x80", 0xFFFD, 1, false},
        {"\xED\xA0\x80", 0xFFFD, 1, false},
        {"\xF4\x8F\xBF", 0xFFFD, 3, false},
        {"\xBF\xBF", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        const fenwa_utf8::Decoded decoded = fenwa_utf8::decode_utf8(c.bytes);
        EXPECT_EQ(decoded.code_point, c.code_point) << hex(c.bytes);
        EXPECT_EQ(decoded.length, c.length) << hex(c.bytes);
        EXPECT_EQ(decoded.well_formed, c.well_formed) << hex(c.bytes);
    }
}

// Values that are not scalar values (surrogates, above U+10FFFF, up to 0xFFFFFFFF) append U+FFFD
// in both widths instead of failing; U+10FFFF gives the last pair, DBFF DFFF.
TEST(Utf8Codec, AppendsOnlyScalarValues)
{
    const struct {
        char32_t code_point;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {U'A', "A", u"A"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {0xD800, "\xEF\xBF\xBD", {R}},
        {0xDFFF, "\xEF\xBF\xBD", {R}},
        {0x110000, "\xEF\xBF\xBD", {R}},
        {0xFFFFFFFF, "\xEF\xBF\xBD", {R}},
    };
    for (const auto& c : cases) {
        std::string bytes;
        fenwa_utf8::append_code_point(bytes, c.code_point);
        // C++20 does not allow streaming a char32_t, so the value is printed as a number.
        EXPECT_EQ(hex(bytes), hex(c.bytes)) << static_cast<unsigned long>(c.code_point);
        std::u16string units;
        fenwa_utf8::append_code_point(units, c.code_point);
        EXPECT_EQ(hex(units), hex(c.units)) << static_cast<unsigned long>(c.code_point);
    }
}

// Every scalar value goes through both ways unchanged, in as many bytes as
// its range takes.
TEST(Utf8Codec, EveryScalarValueRoundTrips)
{
    // All 0x110000 values are walked; ASSERT rather than EXPECT stops at the first failure instead
    // of reporting thousands.
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        // Surrogate code points are not scalar values and have no UTF-8 form.
        if (code_point >= 0xD800 && code_point <= 0xDFFF)
            continue;
        // The pair is built by hand, independent of the codec: U+1F600 minus 0x10000 is 0xF600,
        // whose top ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
        const std::u16string units = code_point < 0x10000
            ? std::u16string(1, static_cast<char16_t>(code_point))
            : std::u16string{static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)),
                             static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF))};
        const std::string bytes = fenwa_utf8::utf16_to_utf8(units);
        // The byte count follows from the range: U+007F takes 1, U+07FF 2, U+0800 3, U+10000 4.
        const std::size_t length = code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes.size(), length) << static_cast<unsigned long>(code_point);
        // Decoding the bytes must give back exactly the units built above, and the bytes must
        // count as well-formed.
        ASSERT_EQ(fenwa_utf8::utf8_to_utf16(bytes), units) << static_cast<unsigned long>(code_point);
        ASSERT_TRUE(fenwa_utf8::is_utf8(bytes)) << static_cast<unsigned long>(code_point);
    }
}

}  // namespace
