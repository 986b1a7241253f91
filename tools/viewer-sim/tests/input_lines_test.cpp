// The stand-in's input lines: what each line is, whatever pieces the reads
// return, and that every unit is looked at once for a line end.
#include "tools/viewer-sim/input_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::InputLines;

// Feeds `input` in reads of `piece` units (0: all at once) and returns the lines.
template <class Char>
std::vector<std::basic_string<Char>> lines_of(const std::basic_string<Char>& input, std::size_t piece,
                                              std::size_t* examined = nullptr)
{
    // Lines collect in the order the reader hands them to take.
    std::vector<std::basic_string<Char>> lines;
    auto take = [&](std::basic_string<Char> line) { lines.push_back(std::move(line)); };
    InputLines<Char> reader;
    // Piece 0 makes one read of the whole input; 10 units in reads of 3 go in as 3, 3, 3 and 1
    // through the std::min below, and empty input makes no read at all.
    std::size_t step = piece ? piece : input.size();
    for (std::size_t at = 0; at < input.size(); at += step)
        reader.add(input.data() + at, std::min(step, input.size() - at), take);
    // finish hands over a last line that has no line end, as in "select A\nquit".
    reader.finish(take);
    if (examined)
        *examined = reader.examined();
    return lines;
}

using namespace std::string_literals;

struct BytesCase {
    const char* what;
    std::string input;
    std::vector<std::string> lines;
};

// The s-suffixed literals keep their inner NUL, which a plain const char* would end at.
const BytesCase bytes_cases[] = {
    {"one command", "select A\n", {"select A"}},
    {"CR LF ends a line like LF", "select A\r\nquit\r\n", {"select A", "quit"}},
    {"the last line needs no line end", "select A\nquit", {"select A", "quit"}},
    {"no input, no line", "", {}},
    {"blank lines are lines", "\n\r\n", {"", ""}},
    {"a CR inside a line is kept", "a\rb\n", {"a\rb"}},
    {"a NUL inside a line is kept", "select a\0b\n"s, {"select a\0b"s}},
    {"a UTF-8 mark before the first command is dropped", "\xEF\xBB\xBFselect A\nquit\n", {"select A", "quit"}},
    {"a mark alone on the first line leaves it blank", "\xEF\xBB\xBF\r\nquit\n", {"", "quit"}},
    {"a mark and nothing else", "\xEF\xBB\xBF", {""}},
    {"a mark after the start is text", "quit\n\xEF\xBB\xBFselect A\n", {"quit", "\xEF\xBB\xBFselect A"}},
    {"only one mark is dropped", "\xEF\xBB\xBF\xEF\xBB\xBFquit\n", {"\xEF\xBB\xBFquit"}},
    {"a mark's first two bytes are text", "\xEF\xBBquit\n", {"\xEF\xBBquit"}},
    {"non-ASCII text is kept", "select Gescho\xC3\x9F\n", {"select Gescho\xC3\x9F"}},
};

TEST(InputLines, BytesMakeTheSameLinesHoweverTheReadsCutThem)
{
    // Different read sizes cut line ends and the three-byte mark apart: with reads of 3, "select
    // A\r\n" puts CR at index 8 in one read and LF at 9 in the next.
    for (const BytesCase& c : bytes_cases)
        for (std::size_t piece : {0, 1, 2, 3, 5})
            EXPECT_EQ(lines_of(c.input, piece), c.lines) << c.what << ", reads of " << piece;
}

struct UnitsCase {
    const char* what;
    std::u16string input;
    std::vector<std::u16string> lines;
};

// In the last case the pair sits at units 7 and 8, so reads of 2 and of 8 both separate its two
// halves.
const UnitsCase units_cases[] = {
    {"a console line ends in CR LF", u"select A\r\nquit\r\n", {u"select A", u"quit"}},
    {"U+FEFF before the first command is dropped", u"\uFEFFselect A\r\n", {u"select A"}},
    {"U+FEFF later is text", u"quit\r\n\uFEFFx\r\n", {u"quit", u"\uFEFFx"}},
    {"a pair of surrogates split by a read", u"select \U0001F600\r\n", {u"select \U0001F600"}},
};

TEST(InputLines, ConsoleUnitsMakeTheSameLinesHoweverTheReadsCutThem)
{
    for (const UnitsCase& c : units_cases)
        for (std::size_t piece : {0, 1, 2, 8})
            EXPECT_EQ(lines_of(c.input, piece), c.lines) << c.what << ", reads of " << piece;
}

// A long line grows over many reads; each unit read is looked at once, never
// again at each later read (that made a 20 MB line take seconds).
TEST(InputLines, EachUnitIsLookedAtOnce)
{
    // Just over two million bytes on one line, which forces hundreds of reads of 4096.
    const std::string long_line = "select " + std::string(2'000'000, 'x');
    struct Feed {
        std::string input;
        std::size_t piece;
    };
    const Feed feeds[] = {
        {long_line + "\n", 4096},
        {long_line + "\nquit\n", 4096},
        {long_line, 65536},   // ended by the end of the input
        {"a\nb\n" + std::string(300'000, 'y') + "\n\n", 1},
        {std::string(100'000, '\n'), 7},
    };
    for (const Feed& feed : feeds) {
        std::size_t examined = 0;
        std::vector<std::string> lines = lines_of(feed.input, feed.piece, &examined);
        // Exactly the input size: a unit counted twice, or one never counted, makes the numbers
        // differ.
        EXPECT_EQ(examined, feed.input.size()) << "reads of " << feed.piece;
        std::string joined;
        for (const std::string& line : lines)
            joined += line + "\n";
        // The substr drops the "\n" that joining adds after a last line with no line end, so no
        // unit may be lost, added or moved.
        EXPECT_EQ(joined.substr(0, feed.input.size()), feed.input) << "reads of " << feed.piece;
    }
}

}  // namespace
