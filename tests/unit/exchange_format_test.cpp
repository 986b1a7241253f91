// The exchange text layer: what the plug-in writes into the exchange folder
// and how it normalises what the external application writes there.
#include "bridge/exchange_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "framework/file_streams.h"
#include "utf16_bytes.h"

namespace {

using test_bytes::Bytes;
using test_bytes::little_endian;

viewer::Property text_property(viewer::Text name, viewer::Text text) {
    viewer::Property property{};
    property.name = name;
    property.type = viewer::property_text;
    property.value.text = text;
    return property;
}

viewer::Property number_property(viewer::Text name, std::uint32_t type, double number) {
    viewer::Property property{};
    property.name = name;
    property.type = type;
    property.value.number = number;
    return property;
}

// The value text as the plug-in writes it in the line "N = value".
std::u16string written_value(const viewer::Property& property, char16_t separator) {
    std::u16string line;
    exchange::append_property_line(line, property, separator);
    return line.substr(std::u16string_view(u"N = ").size());
}

std::u16string number_text(std::uint32_t type, double number, char16_t separator = u'.') {
    return written_value(number_property(u"N", type, number), separator);
}

// The escaping of a whole line, seen through the line of a property named
// so, with no value: "<escaped line> = ".
std::u16string escaped(const std::u16string& line) {
    std::u16string written;
    exchange::append_property_line(written, text_property(line.c_str(), nullptr), u'.');
    return written.substr(0, written.size() - 3);
}

// Splitting a GUID list at LF as the external application does.
std::vector<std::u16string> lines_of(const std::u16string& list) {
    std::vector<std::u16string> lines(1);
    for (char16_t unit : list) {
        if (unit == u'\n') lines.emplace_back();
        else lines.back() += unit;
    }
    return lines;
}

// An exchange folder in a scratch directory, written and read the way the
// plug-in does it: full path, OutFile / InFile, SkipBOM, one >>.
class ExchangeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenwa-exchange-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        exchange_dir_ = folder_.u16string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::u16string path(std::u16string_view name) const { return exchange::file_path(exchange_dir_, name); }

    void write(std::u16string_view name, const std::u16string& text) const { OutFile(path(name)) << text; }

    void put(std::u16string_view name, const Bytes& bytes) const {
        std::ofstream file(folder_ / std::filesystem::path(std::u16string(name)), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Bytes contents(std::u16string_view name) const {
        std::ifstream file(folder_ / std::filesystem::path(std::u16string(name)), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::u16string read(std::u16string_view name) const {
        InFile in(path(name));
        in.SkipBOM();
        std::u16string text;
        in >> text;
        return text;
    }

    std::filesystem::path folder_;
    std::u16string exchange_dir_;
};

std::u16string trimmed(std::u16string text) {
    exchange::trim_in_place(text);
    return text;
}

std::u16string without_cr(std::u16string text) {
    exchange::remove_cr_in_place(text);
    return text;
}

const std::u16string model_path = u"C:\\Models\\House.ifc";
const std::u16string g1 = u"2O2Fr$t4X7Zf8NOew3FLOH";
const std::u16string g2 = u"1hOSvn6df7F8_7GcBWlRGQ";

// --- the worked examples -------------------------------------------------------

TEST_F(ExchangeFolder, ModelFileHoldsThePathAndNothingElse) {
    ASSERT_EQ(model_path.size(), 19u);
    write(exchange::model_file_name, model_path);
    const Bytes bytes = contents(u"File.fenwa");
    ASSERT_EQ(bytes.size(), 38u);
    EXPECT_EQ(bytes[0], 0x43);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes, little_endian(model_path));
}

TEST_F(ExchangeFolder, ModelPathWithMarkAndLineBreakReadsAsThePath) {
    Bytes bytes = {0xFF, 0xFE};
    const Bytes path_bytes = little_endian(model_path + u"\r\n");
    bytes.insert(bytes.end(), path_bytes.begin(), path_bytes.end());
    ASSERT_EQ(bytes.size(), 44u);
    put(u"File.fenwa", bytes);
    EXPECT_EQ(trimmed(read(exchange::model_file_name)), model_path);
}

TEST_F(ExchangeFolder, GuidFileHoldsTheGuidsSeparatedByLf) {
    std::u16string list;
    exchange::append_guid(list, g1);
    exchange::append_guid(list, g2);
    write(exchange::guid_file_name, list);
    const Bytes bytes = contents(u"GUID.fenwa");
    EXPECT_EQ(bytes.size(), 90u);
    EXPECT_EQ(bytes, little_endian(g1 + u"\n" + g2));
}

TEST_F(ExchangeFolder, GuidsWithCrLfNormaliseToTheLfList) {
    const std::u16string written = g1 + u"\r\n" + g2 + u"\r\n";
    ASSERT_EQ(written.size(), 48u);
    for (bool with_mark : {false, true}) {
        SCOPED_TRACE(with_mark ? "with mark" : "without mark");
        Bytes bytes = with_mark ? Bytes{0xFF, 0xFE} : Bytes{};
        const Bytes text_bytes = little_endian(written);
        bytes.insert(bytes.end(), text_bytes.begin(), text_bytes.end());
        put(u"GUID.fenwa", bytes);
        const std::u16string list = without_cr(trimmed(read(exchange::guid_file_name)));
        EXPECT_EQ(list, g1 + u"\n" + g2);
        EXPECT_EQ(list.size(), 45u);
        EXPECT_EQ(lines_of(list), (std::vector<std::u16string>{g1, g2}));
    }
}

TEST_F(ExchangeFolder, PropertiesFileHoldsOneEscapedLinePerProperty) {
    const std::vector<std::vector<viewer::Property>> property_sets = {
        {
            text_property(u"Name", u"Wall 01"),
            number_property(u"Width", viewer::property_real, 0.25),
            number_property(u"LoadBearing", viewer::property_boolean, 0.0),
        },
        {
            number_property(u"Storeys", viewer::property_integer, 3.0),
            text_property(u"Note", u"a\\b\nc"),
        },
    };
    struct Case {
        char16_t separator;
        std::u16string width_line;
    };
    for (const Case& c : {Case{u'.', u"Width = 0.25"}, Case{u',', u"Width = 0,25"}}) {
        SCOPED_TRACE(static_cast<char>(c.separator));
        std::u16string text;
        for (const auto& set : property_sets) {
            for (const viewer::Property& property : set) {
                if (!text.empty()) text += u'\n';
                exchange::append_property_line(text, property, c.separator);
            }
        }
        write(exchange::properties_file_name, text);
        const std::u16string expected = u"Name = Wall 01\n" + c.width_line +
                                        u"\nLoadBearing = false;\nStoreys = 3\nNote = a\\\\b\\nc";
        EXPECT_EQ(contents(u"Properties.fenwa"), little_endian(expected));
    }
}

// --- paths -----------------------------------------------------------------------

TEST(ExchangePaths, JoinWithExactlyOneBackslash) {
    EXPECT_EQ(exchange::file_path(u"D:\\Exchange", exchange::model_file_name), u"D:\\Exchange\\File.fenwa");
    EXPECT_EQ(exchange::file_path(u"", exchange::model_file_name), u"\\File.fenwa");
    EXPECT_EQ(exchange::file_path(u"C:\\", exchange::guid_file_name), u"C:\\\\GUID.fenwa");
    EXPECT_EQ(exchange::file_path(u"x", exchange::properties_file_name), u"x\\Properties.fenwa");
}

// --- normalising incoming text -----------------------------------------------------

TEST(ExchangeText, TrimRemovesUnitsUpToSpaceAtBothEnds) {
    const std::u16string long_list = std::u16string(40, u'g');
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u" \t\r\n \x01\x1F ", u""},
        {u"\r\n  C:\\a b.ifc \r\n", u"C:\\a b.ifc"},
        {u"a \r\n b", u"a \r\n b"},            // inner blanks stay
        {u"\u00A0x\u3000", u"\u00A0x\u3000"},   // wider spaces are not blanks
        {u"\x20!\x21", u"!!"},
        {u"x", u"x"},
        {u" x", u"x"},
        {u"x ", u"x"},
        {std::u16string(u"\0x\0", 3), u"x"},   // a zero unit counts as blank at the ends
        {std::u16string(33, u' ') + long_list + std::u16string(65, u'\n'), long_list},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trimmed(input), expected);
}

// CRs on both sides of the 32-unit blocks that the search for the first CR
// scans at once, alone and in runs; the expected text is built from the same
// pieces without the CRs.
TEST(ExchangeText, RemoveCrTakesOutEveryCrWhereverItStands) {
    EXPECT_EQ(without_cr(u"\rA\r\nB\r\r"), u"A\nB");
    EXPECT_EQ(without_cr(u"no cr"), u"no cr");
    EXPECT_EQ(without_cr(u""), u"");
    EXPECT_EQ(without_cr(u"\r\r\r"), u"");
    for (std::size_t at : {0u, 1u, 30u, 31u, 32u, 33u, 63u, 64u, 65u, 96u}) {
        for (std::size_t run : {1u, 2u, 33u}) {
            for (std::size_t after : {0u, 1u, 40u}) {
                const std::u16string before_part(at, u'a');
                const std::u16string after_part(after, u'b');
                const std::u16string input = before_part + std::u16string(run, u'\r') + after_part + u"\rc";
                EXPECT_EQ(without_cr(input), before_part + after_part + u"c")
                    << "CR run of " << run << " at " << at << ", " << after << " units after";
            }
        }
    }
}

// CR removal against the plain model (every unit kept but CR, in order), on
// every text of up to 10 units over a, CR and LF, and on random texts long
// enough to pass the first few CRs, with units that share a byte with CR,
// and on long texts with few CRs.
TEST(ExchangeText, RemoveCrMatchesThePlainModelOnEveryShortAndManyLongTexts) {
    auto model = [](const std::u16string& text) {
        std::u16string kept;
        for (char16_t unit : text)
            if (unit != u'\r') kept += unit;
        return kept;
    };
    std::size_t checked = 0;
    const char16_t three[] = {u'a', u'\r', u'\n'};
    for (std::size_t length = 0; length <= 10; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= 3;
        for (std::size_t n = 0; n < combinations; ++n) {
            std::u16string text;
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 3) text += three[rest % 3];
            ASSERT_EQ(without_cr(text), model(text)) << "case " << n << " of length " << length;
            ++checked;
        }
    }
    const char16_t units[] = {u'a', u'\r', u'\r', u'\n', u'\u0D00', u'\u0D0D', u'\u800D', u'\uFFFF', u'\u000C', u'\u000E'};
    unsigned state = 12345;
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        state = state * 1103515245 + 12345;
        const std::size_t length = (state >> 16) % 120;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245 + 12345;
            text += units[(state >> 16) % std::size(units)];
        }
        ASSERT_EQ(without_cr(text), model(text)) << "random round " << round;
        ++checked;
    }
    // Long texts with few CRs: runs between them of every length up to
    // hundreds of units, moved piece by piece, up to the text's end.
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        state = state * 1103515245 + 12345;
        const std::size_t length = (state >> 16) % 700;
        const unsigned one_cr_in = 2 + round % 60;
        for (std::size_t i = 0; i < length; ++i) {
            state = state * 1103515245 + 12345;
            text += (state >> 16) % one_cr_in == 0 ? u'\r' : static_cast<char16_t>(u'A' + i % 26);
        }
        ASSERT_EQ(without_cr(text), model(text)) << "sparse round " << round;
        ++checked;
    }
    EXPECT_GT(checked, 100'000u);
}

// The lines of a list, as LF separates them, for both widths.
TEST(ExchangeText, ForEachLineGivesWhatLfSeparates) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"\n\na", {"", "", "a"}},
        {"a\r\nb\r", {"a\r", "b\r"}},   // a CR stays
        {std::string(40, 'x') + "\n" + std::string(30, 'y'), {std::string(40, 'x'), std::string(30, 'y')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> bytes;
        std::string text = c.text;
        exchange::for_each_line(text.data(), text.data() + text.size(), [&](char* line, char* end) {
            bytes.emplace_back(line, end);
        });
        EXPECT_EQ(bytes, c.lines);

        std::vector<std::string> units;
        const std::u16string wide(c.text.begin(), c.text.end());
        exchange::for_each_line(wide.data(), wide.data() + wide.size(), [&](const char16_t* line, const char16_t* end) {
            units.emplace_back(line, end);   // ASCII back to bytes
        });
        EXPECT_EQ(units, c.lines);
    }
    // A line of a mutable text may be changed in place: its LF made its terminator.
    std::string guids = "one\ntwo\nthree";
    std::vector<std::string> terminated;
    exchange::for_each_line(guids.data(), guids.data() + guids.size(), [&](char* line, char* end) {
        *end = '\0';
        terminated.emplace_back(line);
    });
    EXPECT_EQ(terminated, (std::vector<std::string>{"one", "two", "three"}));
}

// The lines against a plain split, for both widths, on random texts of LFs
// and other units up to a few blocks long (several LFs in a block, LFs on
// and around the blocks' edges), and a walk stopped at every line.
TEST(ExchangeText, ForEachLineMatchesAPlainSplitAndStopsWhereAsked) {
    auto plain_split = [](const std::string& text) {
        std::vector<std::string> lines(1);
        for (char c : text) {
            if (c == '\n')
                lines.emplace_back();
            else
                lines.back() += c;
        }
        return lines;
    };
    unsigned state = 4321;
    auto next = [&] { return (state = state * 1103515245 + 12345) >> 16; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = next() % 70;
        const unsigned one_lf_in = 1 + round % 25;
        for (std::size_t i = 0; i < length; ++i) text += next() % one_lf_in == 0 ? '\n' : static_cast<char>('a' + i % 26);
        const std::vector<std::string> expected = plain_split(text);

        std::vector<std::string> narrow;
        exchange::for_each_line(text.data(), text.data() + text.size(), [&](char* line, char* end) { narrow.emplace_back(line, end); });
        ASSERT_EQ(narrow, expected) << "round " << round;

        std::u16string wide(text.begin(), text.end());
        wide += u"\u0A0A";   // shares its bytes with LF, and is no LF
        std::vector<std::string> units;
        exchange::for_each_line(wide.data(), wide.data() + wide.size(), [&](char16_t* line, char16_t* end) {
            units.emplace_back(line, end);   // ASCII back to bytes; the last unit is cut to 0x0A
        });
        std::vector<std::string> wide_expected = expected;
        wide_expected.back() += '\x0A';
        ASSERT_EQ(units, wide_expected) << "round " << round;

        const std::size_t stop_at = next() % expected.size();
        std::size_t seen = 0;
        const bool walked_all = exchange::for_each_line(text.data(), text.data() + text.size(), [&](char*, char*) {
            return seen++ != stop_at;
        });
        ASSERT_FALSE(walked_all) << "round " << round;
        ASSERT_EQ(seen, stop_at + 1) << "round " << round;
    }
}

// The guard comparison of every poll: equal only when every unit is, the
// last one and both bytes of each included.
TEST(ExchangeText, SameTextComparesEveryUnit) {
    const std::u16string long_text(100, u'a');
    auto with_unit_at = [&](std::size_t at, char16_t unit) {
        std::u16string text = long_text;
        text[at] = unit;
        return text;
    };
    const struct {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"", u"", true},
        {g1, g1, true},
        {long_text, long_text, true},
        {u"", u"a", false},
        {u"ab", u"a", false},
        {u"a", u"ab", false},
        {u"ab", u"ac", false},
        {u"ba", u"ca", false},
        {u"A\u0141", u"A\u0041", false},   // the high byte of the last unit only
        {with_unit_at(0, u'b'), long_text, false},
        {with_unit_at(50, u'b'), long_text, false},
        {with_unit_at(99, u'b'), long_text, false},
        {with_unit_at(99, u'\u0161'), long_text, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exchange::same_text(c.a, c.b), c.same) << c.a.size() << " and " << c.b.size() << " units";
        EXPECT_EQ(exchange::same_text(c.b, c.a), c.same) << c.b.size() << " and " << c.a.size() << " units";
    }
}

// As a poll normalises a GUID list: trim, then remove every CR.
TEST(ExchangeText, GuidListWithCrLfNormalisesToTheLfList) {
    std::u16string written, expected;
    for (int i = 0; i < 40; ++i) {
        written += g1 + u"\r\n";
        expected += (i == 0 ? u"" : u"\n") + g1;
    }
    EXPECT_EQ(without_cr(trimmed(u"  \t" + written + u"  ")), expected);
    EXPECT_EQ(expected.size(), 40u * 23u - 1u);
}

TEST(ExchangeText, AppendGuidPutsLfOnlyBetweenGuids) {
    std::u16string list;
    exchange::append_guid(list, g1);
    EXPECT_EQ(list, g1);
    exchange::append_guid(list, g2);
    exchange::append_guid(list, g1);
    EXPECT_EQ(list, g1 + u"\n" + g2 + u"\n" + g1);
}

// --- value texts -------------------------------------------------------------------

TEST(PropertyValues, IntegersTruncateTowardZeroIntoInt32) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, std::u16string> cases[] = {
        {3.0, u"3"},
        {0.0, u"0"},
        {-0.0, u"0"},
        {2.9, u"2"},
        {-2.9, u"-2"},
        {2147483647.5, u"2147483647"},
        {-2147483648.9, u"-2147483648"},
        {2147483648.0, u"-2147483648"},
        {-2147483649.0, u"-2147483648"},
        {3e10, u"-2147483648"},
        {-3e10, u"-2147483648"},
        {nan, u"-2147483648"},
        {infinity, u"-2147483648"},
        {-infinity, u"-2147483648"},
    };
    for (const auto& [number, expected] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(number_text(viewer::property_integer, number), expected);
        EXPECT_EQ(number_text(viewer::property_integer, number, u','), expected);   // no separator in integers
    }
}

TEST(PropertyValues, BooleansAreTrueUnlessZero) {
    const std::pair<double, std::u16string> cases[] = {
        {0.0, u"false;"},
        {-0.0, u"false;"},
        {1.0, u"true"},
        {0.5, u"true"},
        {-1.0, u"true"},
        {std::numeric_limits<double>::quiet_NaN(), u"true"},
    };
    for (const auto& [number, expected] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(number_text(viewer::property_boolean, number), expected);
    }
}

TEST(PropertyValues, RealsUseFifteenSignificantDigitsAndTheSeparator) {
    struct Case {
        double number;
        char16_t separator;
        std::u16string expected;
    };
    const Case cases[] = {
        {0.25, u'.', u"0.25"},
        {0.25, u',', u"0,25"},
        {-1.5, u',', u"-1,5"},
        {100.0, u'.', u"100"},
        {0.1 + 0.2, u'.', u"0.3"},
        {1.0 / 3.0, u'.', u"0.333333333333333"},
        {123456789012345.0, u'.', u"123456789012345"},
        {123456789012345678.0, u'.', u"1.23456789012346e+17"},
        {123456789012345678.0, u',', u"1,23456789012346e+17"},
        {1e20, u'.', u"1e+20"},
        {1e-7, u'.', u"1e-07"},
        {0.0001, u'.', u"0.0001"},
        {-0.0, u'.', u"-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(number_text(viewer::property_real, c.number, c.separator), c.expected);
    }
}

TEST(PropertyValues, TextsAndUnknownCodes) {
    EXPECT_EQ(written_value(text_property(u"N", u"Wall 01"), u'.'), u"Wall 01");
    EXPECT_EQ(written_value(text_property(u"N", nullptr), u'.'), u"");
    for (std::uint32_t type : {4u, 99u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(number_text(type, 1.0), u"");
    }
}

// --- property lines and escaping ---------------------------------------------------

TEST(PropertyLines, EscapeDoublesBackslashesThenWritesLfAsBackslashN) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"a\\b", u"a\\\\b"},
        {u"x\r\ny", u"x\r\\ny"},      // CR stays, LF becomes backslash n
        {u"\\n", u"\\\\n"},           // a literal backslash n stays tellable from an LF
        {u"\n\n\\", u"\\n\\n\\\\"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(escaped(line), expected);
}

TEST(PropertyLines, NameAndValueAreEscapedAlike) {
    const auto line = [](const viewer::Property& property) {
        std::u16string out = u"kept";
        exchange::append_property_line(out, property, u'.');
        return out.substr(4);   // appended after what was there
    };
    EXPECT_EQ(line(text_property(u"Note", u"first\r\nsecond")), u"Note = first\r\\nsecond");
    EXPECT_EQ(line(text_property(u"Dir\\Name", u"C:\\x")), u"Dir\\\\Name = C:\\\\x");
    EXPECT_EQ(line(text_property(nullptr, u"v")), u" = v");
    EXPECT_EQ(line(text_property(u"Empty", nullptr)), u"Empty = ");
    EXPECT_EQ(line(number_property(u"Odd", 7, 1.0)), u"Odd = ");
    EXPECT_EQ(line(number_property(u"Flag", viewer::property_boolean, -0.0)), u"Flag = false;");
}

}  // namespace
