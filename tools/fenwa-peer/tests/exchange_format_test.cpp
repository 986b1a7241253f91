// The byte formats and text rules of the exchange files, without any file.
#include <gtest/gtest.h>

#include "fenwa_exchange.h"
#include "temp_folder.h"

namespace fx = fenwa_exchange;
using namespace std::string_literals;

namespace {

// 22 characters each, like IFC's compressed GUIDs.
const std::u16string g1 = u"0Kk7FTOJr3ye0dqfNNr2Av";
const std::u16string g2 = u"1hOSvn6df7F8_7GcBWlR72";

struct EncodeCase {
    const char* what;
    std::vector<std::u16string> lines;
    fx::WriteOptions options;
    std::string bytes;
};

// By default there is no mark, lines are joined by LF, and there is no line break at the end; crlf
// puts CR LF after every line, the last included. Each unit is stored low byte first: U+20AC
// becomes AC 20, and U+1F600 becomes its two surrogate units.
TEST(EncodeLines, WritesExactBytes) {
    const EncodeCase cases[] = {
        {"one line as the plug-in writes it", {u"Ab"}, {}, "A\0b\0"s},
        {"mark first", {u"Ab"}, {.byte_order_mark = true}, "\xFF\xFE" "A\0b\0"s},
        {"lines joined by LF, none at the end", {u"a", u"b"}, {}, "a\0\n\0b\0"s},
        {"CR LF after every line", {u"a", u"b"}, {.crlf = true}, "a\0\r\0\n\0b\0\r\0\n\0"s},
        {"mark and CR LF", {u"a"}, {true, true}, "\xFF\xFE" "a\0\r\0\n\0"s},
        {"empty inner line kept", {u"a", u"", u"b"}, {}, "a\0\n\0\n\0b\0"s},
        {"low byte first", {u"\u00E9\u20AC"}, {}, "\xE9\x00\xAC\x20"s},
        {"surrogate pair stored as two units", {u"\U0001F600"}, {}, "\x3D\xD8\x00\xDE"s},
        {"no lines: empty file", {}, {}, ""},
        {"no lines with a mark: just the mark", {}, {.byte_order_mark = true}, "\xFF\xFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::encode_lines(c.lines, c.options), c.bytes) << c.what;
}

TEST(EncodeLines, SizesOfTheWorkedExamples) {
    const std::u16string path = u"C:\\Models\\House.ifc";
    ASSERT_EQ(path.size(), 19u);
    const std::string plain = fx::encode_lines({path});
    // 19 units at 2 bytes each make 38 bytes.
    EXPECT_EQ(plain.size(), 38u);
    EXPECT_EQ(plain.substr(0, 2), "C\0"s);
    // The mark and one CR LF add 2 + 4 bytes: 44.
    EXPECT_EQ(fx::encode_lines({path}, {true, true}).size(), 44u);
    // 22 + 1 + 22 = 45 units, or 90 bytes; with CR LF after both lines it is 48 units (96 bytes),
    // and 98 bytes with the mark.
    EXPECT_EQ(fx::encode_lines({g1, g2}).size(), 90u);
    EXPECT_EQ(fx::encode_lines({g1, g2}, {.crlf = true}).size(), 96u);
    EXPECT_EQ(fx::encode_lines({g1, g2}, {true, true}).size(), 98u);
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u16string text;
};

TEST(Decode, ReadsLikeThePlugin) {
    // A first byte of 0xFF is dropped together with whatever byte follows it, so exactly one mark
    // is skipped. A second mark is kept as U+FEFF, and FE FF is read as the unit U+FFFE. The first
    // zero unit ends the text, and a final odd byte is dropped.
    const DecodeCase cases[] = {
        {"empty file", "", u""},
        {"plain text", "A\0b\0"s, u"Ab"},
        {"little-endian mark skipped", "\xFF\xFE" "A\0"s, u"A"},
        {"0xFF drops the next byte whatever it is", "\xFF\x00" "A\0"s, u"A"},
        {"0xFF alone", "\xFF", u""},
        {"only one mark skipped", "\xFF\xFE\xFF\xFE" "A\0"s, u"\uFEFFA"},
        {"big-endian mark stays as U+FFFE", "\xFE\xFF" "A\0"s, u"\uFFFEA"},
        {"zero unit ends the text", "A\0\0\0B\0"s, u"A"},
        {"zero unit right after the mark", "\xFF\xFE\0\0A\0"s, u""},
        {"odd final byte dropped", "A\0B"s, u"A"},
        {"single byte", "A", u""},
        {"high byte second", "\xAC\x20"s, u"\u20AC"},
        {"zero low byte is not a zero unit", "\x00\x01"s, u"\u0100"},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::decode(c.bytes), c.text) << c.what;
}

TEST(Decode, WorkedExampleModelPathWithMarkAndCrLf) {
    const std::u16string path = u"C:\\Models\\House.ifc";
    // decode removes the mark, and model_path_from_text trims the CR LF, giving back the path
    // unchanged.
    EXPECT_EQ(fx::model_path_from_text(fx::decode(fx::encode_lines({path}, {true, true}))), path);
}

// Units from U+0000 to U+0020 are removed at both ends, while the inner space and everything above
// U+0020 stay.
TEST(Trim, RemovesUnitsUpToSpaceAtBothEndsOnly) {
    EXPECT_EQ(fx::trim(u" \t\r\nA b\x01\r\n"), u"A b");
    EXPECT_EQ(fx::trim(u"\x1F \x20\n"), u"");
    EXPECT_EQ(fx::trim(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");   // no-break space is above U+0020
    EXPECT_EQ(fx::trim(u""), u"");
}

// Only LF splits: a CR stays at the end of its line, and n separators always give n + 1 lines, so
// empty text is one empty line.
TEST(SplitLines, NSeparatorsGiveNPlusOneLines) {
    EXPECT_EQ(fx::split_lines(u""), std::vector<std::u16string>{u""});
    EXPECT_EQ(fx::split_lines(u"a\n"), (std::vector<std::u16string>{u"a", u""}));
    EXPECT_EQ(fx::split_lines(u"\n\n"), (std::vector<std::u16string>{u"", u"", u""}));
    EXPECT_EQ(fx::split_lines(u"a\r\nb"), (std::vector<std::u16string>{u"a\r", u"b"}));
}

struct GuidCase {
    const char* what;
    std::u16string text;
    std::vector<std::u16string> guids;
};

TEST(GuidsFromText, NormalisesLikeThePlugin) {
    // The text is trimmed as a whole, not line by line, so the space after g1 and the one before
    // g2 stay part of those GUIDs. CR is removed everywhere, an empty inner line is an empty GUID,
    // and blank text yields no GUID at all.
    const GuidCase cases[] = {
        {"LF separated", g1 + u"\n" + g2, {g1, g2}},
        {"CR LF with a final line break", g1 + u"\r\n" + g2 + u"\r\n", {g1, g2}},
        {"blank lines around the list", u"\r\n \r\n" + g1 + u"\n" + g2 + u"\n\n\t", {g1, g2}},
        {"inner blanks stay part of the GUID", u" " + g1 + u" \n " + g2 + u" ", {g1 + u" ", u" " + g2}},
        {"empty inner line is an empty GUID", g1 + u"\n\n" + g2, {g1, u"", g2}},
        {"CR removed anywhere", u"ab\rc\r\n" + g2, {u"abc", g2}},
        {"blank text is no GUID", u" \r\n\t ", {}},
        {"empty text is no GUID", u"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fx::guids_from_text(c.text), c.guids) << c.what;
}

TEST(UnescapeLine, DecodesLeftToRightInOnePass) {
    // One left-to-right pass: "\\" becomes a backslash and "\n" becomes LF, and the character
    // after a decoded backslash is never read again as the start of an escape. All other
    // backslashes are left as they are.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Note = a\\\\b\\nc", u"Note = a\\b\nc"},   // the plug-in's worked example
        {u"\\\\n", u"\\n"},          // a doubled backslash, then a plain n: no LF
        {u"\\\\\\n", u"\\\n"},
        {u"\\n\\n", u"\n\n"},
        {u"a\\tb", u"a\\tb"},        // nothing else is an escape
        {u"end\\", u"end\\"},        // a lone final backslash stays
        {u"a\rb", u"a\rb"},          // CR is not escaped by the plug-in
        {u"", u""},
    };
    for (const auto& [line, decoded] : cases) EXPECT_EQ(fx::unescape_line(line), decoded);
}

TEST(SplitProperty, SplitsAtTheFirstSpacedEquals) {
    // Only " = " with its spaces separates, and only the first one does. "X=Y" has no separator,
    // so the whole line becomes the name and the value is empty.
    const std::pair<std::u16string, fx::Property> cases[] = {
        {u"Name = Wall 01", {u"Name", u"Wall 01"}},
        {u"A = B = C", {u"A", u"B = C"}},
        {u"Other = ", {u"Other", u""}},
        {u" = v", {u"", u"v"}},
        {u"X=Y", {u"X=Y", u""}},
        {u"no separator", {u"no separator", u""}},
    };
    for (const auto& [line, property] : cases) EXPECT_EQ(fx::split_property(line), property) << fx::utf16_to_utf8(line);
}

TEST(PropertiesFromText, DecodesTheWorkedExample) {
    const std::u16string text =
        u"Name = Wall 01\nWidth = 0,25\nLoadBearing = false;\nStoreys = 3\nNote = a\\\\b\\nc";
    const std::vector<fx::Property> expected = {
        {u"Name", u"Wall 01"}, {u"Width", u"0,25"}, {u"LoadBearing", u"false;"},
        {u"Storeys", u"3"}, {u"Note", u"a\\b\nc"}};
    EXPECT_EQ(fx::properties_from_text(text), expected);
}

TEST(PropertiesFromText, KeepsEdgesAndEscapedNames) {
    EXPECT_TRUE(fx::properties_from_text(u"").empty());
    // Not trimmed: a value-less last line keeps its " = ", blanks stay in values.
    EXPECT_EQ(fx::properties_from_text(u"A =  x \nB = "),
              (std::vector<fx::Property>{{u"A", u" x "}, {u"B", u""}}));
    // Names are unescaped too: Pset\\Name becomes Pset\Name.
    EXPECT_EQ(fx::properties_from_text(u"Pset\\\\Name = v"), (std::vector<fx::Property>{{u"Pset\\Name", u"v"}}));
    // A CR LF in a text value is written as CR, backslash, n.
    EXPECT_EQ(fx::properties_from_text(u"T = a\r\\nb"), (std::vector<fx::Property>{{u"T", u"a\r\nb"}}));
}

TEST(Utf8, RoundTripsEveryPlane) {
    // The input holds two-, three- and four-byte sequences; the last one becomes a surrogate pair
    // in UTF-16.
    const std::string utf8 = "C:\\Mod\xC3\xA8les\\\xE2\x82\xAC \xF0\x9F\x98\x80.ifc";
    const std::u16string utf16 = u"C:\\Mod\u00E8les\\\u20AC \U0001F600.ifc";
    EXPECT_EQ(fx::utf8_to_utf16(utf8), utf16);
    EXPECT_EQ(fx::utf16_to_utf8(utf16), utf8);
}

TEST(Utf8, MalformedInputBecomesReplacementCharacters) {
    // Each broken piece becomes one U+FFFD per subpart: a truncated sequence gives one, while an
    // overlong form, an encoded surrogate or a value above U+10FFFF give one per byte.
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xC3", u"a\uFFFD"},                          // cut short at the end
        {"\xE2\x82" "b", u"\uFFFD" "b"},                // cut short before a plain byte: one subpart
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                  // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},        // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(fx::utf8_to_utf16(bytes), text);
    // A lone high or low surrogate becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(fx::utf16_to_utf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");   // unpaired surrogate
    EXPECT_EQ(fx::utf16_to_utf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(ExchangeFile, JoinsFolderSeparatorAndNameAsGiven) {
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string sep(1, separator);
    // The folder is not normalised: a trailing separator gives a doubled one, and an empty folder
    // gives a leading separator.
    EXPECT_EQ(fx::exchange_file("ex", fx::model_file).string(), "ex" + sep + "File.fenwa");
    EXPECT_EQ(fx::exchange_file("ex" + sep, fx::selection_file).string(), "ex" + sep + sep + "GUID.fenwa");
    EXPECT_EQ(fx::exchange_file("", fx::properties_file).string(), sep + "Properties.fenwa");
}

// The identity of a folder as the plug-in shows it on its window: the values
// docs/protocol.md gives, computed apart from this code. A folder the file
// system knows: its volume's serial number and file index.
TEST(FolderIdentity, IsTheDocumentedHashOfTheFileSystemsId) {
    EXPECT_EQ(fx::file_system_identity(0x1234ABCDu, 0x0001000200030004u), 0xb8609c5b95c75a4bu);
    EXPECT_EQ(fx::file_system_identity(0, 0), 0x5467b0da1d106495u);
}

// The same folder through a link, a trailing separator or a `..` step: one
// identity, the file system's; another folder: another.
class FolderSpellings : public TempFolder {};

TEST_F(FolderSpellings, GiveOneIdentityTheFileSystems) {
    std::filesystem::create_directories(folder / "exchange");
    std::filesystem::create_directories(folder / "other");
    std::filesystem::create_directory_symlink(folder / "exchange", folder / "link");
    const std::uint64_t identity = fx::folder_identity((folder / "exchange").u16string());
    // folder_identity differs from the path-based identity of the same folder, which shows it
    // takes the file system's id when the folder can be opened.
    EXPECT_NE(identity, fx::path_identity((folder / "exchange").u16string())) << "not the file system's";
    // A link, a trailing separator and a `..` step all reach the same folder, so all of them give
    // the same identity.
    for (const std::filesystem::path& spelling : {folder / "link", folder / "link" / "", folder / "other" / ".." / "exchange"})
        EXPECT_EQ(fx::folder_identity(spelling.u16string()), identity) << spelling;
    EXPECT_NE(fx::folder_identity((folder / "other").u16string()), identity);
}

// A folder that cannot be opened (not there): its normalised path.
TEST(FolderIdentity, OfAFolderThatCannotBeOpenedIsTheDocumentedHashOfItsPath) {
    // Separators, letter case, a `..` step and a trailing separator do not change the identity of
    // these ASCII paths.
    EXPECT_EQ(fx::folder_identity(u"c:\\x\\fenwa\\"), 0xc211c329aa646437u);
    EXPECT_EQ(fx::folder_identity(u"C:/X/Y/../Fenwa"), 0xc211c329aa646437u);
    EXPECT_EQ(fx::folder_identity(u"\\\\srv\\Share\\x"), 0x5e067d128e13513fu);
    EXPECT_EQ(fx::folder_identity(u"C:\\"), 0xec15e89d81b27a4cu);
    // The case of é is not folded here, so the two spellings give different identities.
    EXPECT_NE(fx::folder_identity(u"C:\\X\\Caf\u00e9"), fx::folder_identity(u"C:\\X\\CAF\u00c9"));
}

// Which viewer message 1025 goes to: the one that holds the exchange of the
// folder; without a folder, one that holds any; else the first found.
TEST(WindowToPoke, IsTheViewerThatHoldsTheFolder) {
    struct Case {
        const char* what;
        // Each window's folder identity, where 0 means the window holds no exchange.
        std::vector<std::uint64_t> held;
        std::uint64_t folder;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"no window", {}, 7, std::nullopt},
        {"the one holding the folder", {0, 9, 7}, 7, 2},
        {"none holds it: the first", {0, 9}, 7, 0},
        {"no folder: one that holds any", {0, 9, 7}, 0, 1},
        {"all off: the first", {0, 0}, 0, 0},
    };
    // With {0, 9, 7}, folder 7 picks index 2; with no folder (0) the first window holding one is
    // chosen, index 1; with no window at all, nothing is chosen.
    for (const Case& c : cases) EXPECT_EQ(fx::window_to_poke(c.held, c.folder), c.chosen) << c.what;
}

}  // namespace
