// Decoding and encoding of STEP string literals.
#include <gtest/gtest.h>

#include <string>

#include "ifc_model.h"
#include "step_string.h"

namespace {

// One decoding row: a label for reports, the raw bytes between the quotes of a STEP literal, and
// the UTF-16 text expected.
struct DecodeCase {
    const char* what;
    std::string body;  // between the quotes, as in the file
    std::u16string text;
};

// Names each parameter by its label in gtest output.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.what; }

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesTheEscape) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(ifc::decode_step_string(c.body), c.text) << c.what;
}

// Each C++ literal doubles its backslashes, so "\\X\\E0" stands for the file bytes \X\E0. As a
// worked case, \S\D takes 'D' (0x44) plus 128, giving 0xC4, which is Ä. The rows cover the STEP
// escapes, raw UTF-8, and the byte-by-byte ISO 8859-1 reading of bytes that are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Escapes, DecodeTable,
    testing::Values(
        DecodeCase{"plain ASCII", "Wall 01", u"Wall 01"},
        DecodeCase{"empty", "", u""},
        DecodeCase{"doubled quote", "Linea d''asse", u"Linea d'asse"},
        DecodeCase{"doubled backslash", "C:\\\\plans\\\\a", u"C:\\plans\\a"},
        DecodeCase{"\\X\\ ISO 8859-1", "Propriet\\X\\E0 analitiche", u"Propriet\u00E0 analitiche"},
        DecodeCase{"\\X\\ lower-case hex", "\\X\\e0", u"\u00E0"},
        DecodeCase{"\\S\\ adds 128", "\\S\\Dnd", u"\u00C4nd"},
        DecodeCase{"\\S\\ of a doubled quote", "\\S\\''x", u"\u00A7x"},
        DecodeCase{"\\X2\\ one character", "Gesch\\X2\\00FC\\X0\\tzt", u"Gesch\u00FCtzt"},
        DecodeCase{"\\X2\\ several characters", "\\X2\\00DF00FC20AC\\X0\\", u"\u00DF\u00FC\u20AC"},
        DecodeCase{"\\X2\\ line break", "a\\X2\\000A\\X0\\b", u"a\nb"},
        DecodeCase{"\\X2\\ surrogate pair", "\\X2\\D83DDE00\\X0\\", u"\U0001F600"},
        DecodeCase{"\\X4\\ beyond 16 bits", "\\X4\\0001F600000000E4\\X0\\", u"\U0001F600\u00E4"},
        DecodeCase{"\\X2\\ then \\X4\\ then text", "\\X2\\00E4\\X0\\\\X4\\000000F6\\X0\\!", u"\u00E4\u00F6!"},
        DecodeCase{"\\P?\\ code page switch dropped", "\\PA\\abc\\PB\\", u"abc"},
        DecodeCase{"raw UTF-8 bytes", "Gr\xC3\xB6\xC3\x9F" "e", u"Gr\u00F6\u00DFe"},
        DecodeCase{"a byte that is no UTF-8 is ISO 8859-1", "T\xFCr", u"T\u00FCr"},
        DecodeCase{"a cut UTF-8 sequence is ISO 8859-1 byte by byte", "\xE2\x82" "b", u"\u00E2\u0082" "b"},
        DecodeCase{"an encoded surrogate is ISO 8859-1 byte by byte", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        DecodeCase{"an overlong form is ISO 8859-1 byte by byte", "\xC0\xAF", u"\u00C0\u00AF"},
        DecodeCase{"UTF-8 after a byte that is none", "\xE9\xC3\xA9", u"\u00E9\u00E9"},
        DecodeCase{"lone backslash stays", "C:\\Temp\\", u"C:\\Temp\\"},
        DecodeCase{"line break of the file is layout", "long\r\ntext", u"longtext"}));

TEST(DecodeErrors, MalformedHexRunsAreReadErrors) {
    for (const char* body : {"\\X2\\00F\\X0\\", "\\X2\\00FC", "\\X2\\00G0\\X0\\", "\\X4\\0000FC\\X0\\",
                             "\\X4\\00110000\\X0\\", "\\X4\\0000D800\\X0\\"}) {
        EXPECT_THROW(ifc::decode_step_string(body), ifc::ReadError) << body;
    }
}

TEST(Encode, WritesEscapesThatDecodeBack) {
    const std::u16string text = u"O'Neill C:\\x Gescho\u00DF\n\U0001F600 ok";
    std::string literal;
    ifc::append_step_string(literal, text);
    EXPECT_EQ(literal, "'O''Neill C:\\\\x Gescho\\X2\\00DF000AD83DDE00\\X0\\ ok'");
    EXPECT_EQ(ifc::decode_step_string(literal.substr(1, literal.size() - 2)), text);
}

}  // namespace
