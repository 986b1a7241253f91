// OutFile and InFile against real files in a scratch folder, and through a
// swapped platform::file_api() where a fault has to be forced.
#include "framework/file_streams.h"
#include "utf16_bytes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "headless_testing/headless.h"

namespace {

using test_bytes::Bytes;
using test_bytes::little_endian;

class FileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenwa-streams-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        platform::file_api() = platform::native_file_api();
        std::filesystem::remove_all(folder_);
    }

    std::u16string path(const char* name) const { return (folder_ / name).u16string(); }

    void put(const char* name, const Bytes& bytes) const {
        std::ofstream file(folder_ / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Bytes contents(const char* name) const {
        std::ifstream file(folder_ / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder_;
};

template <class Operation>
void expect_stream_error(Operation operation) {
    try {
        operation();
        ADD_FAILURE() << "no stream error thrown";
    } catch (int error) {
        EXPECT_EQ(error, 1);
        EXPECT_EQ(error, stream_error);
    }
}

// --- reading -----------------------------------------------------------------

TEST_F(FileStreams, ReadsEachFileAfterSkippingAMark) {
    struct Case {
        Bytes bytes;
        std::u16string first;    // the first >> after SkipBOM
        std::u16string second;   // a second >> on the same stream
    };
    const Case cases[] = {
        {{}, u"", u""},
        {{0xFF}, u"", u""},
        {{0xFF, 0xFE, 0x41, 0x00}, u"A", u""},
        {{0xFF, 0x00, 0x41, 0x00}, u"A", u""},   // any byte after 0xFF goes with it
        {{0x41, 0x00, 0x42, 0x00}, u"AB", u""},
        {{0x41, 0x00, 0x42}, u"A", u""},         // a final odd byte is dropped
        {{0xFE, 0xFF, 0x00, 0x41}, u"\uFFFE\u4100", u""},   // a big-endian mark stays
        {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A", u"B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        put("in.bin", c.bytes);
        InFile in(path("in.bin"));
        in.SkipBOM();
        std::u16string first, second;
        in >> first >> second;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(FileStreams, WithoutSkippingTheMarkItIsReadAsAUnit) {
    put("in.bin", {0xFF, 0xFE, 0x41, 0x00});
    InFile in(path("in.bin"));
    std::u16string text;
    in >> text;
    EXPECT_EQ(text, u"\uFEFFA");
}

TEST_F(FileStreams, ReadingReplacesWhatTheTextHeld) {
    put("in.bin", {0x41, 0x00});
    InFile in(path("in.bin"));
    std::u16string text = u"old content";
    in >> text;
    EXPECT_EQ(text, u"A");
}

TEST_F(FileStreams, SkipBOMAfterTheEndOfTheFileLeavesThePositionAlone) {
    put("in.bin", {0x41, 0x00});
    InFile in(path("in.bin"));
    std::u16string text;
    in >> text;
    in.SkipBOM();   // the end is already reached: no going back to the start
    in >> text;
    EXPECT_EQ(text, u"");
}

// Several megabytes with zero units scattered, some next to each other and
// around power-of-two offsets where a reader's buffers would end.
TEST_F(FileStreams, ReadsLargeFilesPieceByPieceBetweenZeroUnits) {
    constexpr std::size_t unit_count = 1'500'000;
    const std::vector<std::size_t> zeros = {0, 4095, 4096, 8191, 8192, 8193, 16384, 65535, 700001, unit_count - 1};
    std::u16string content(unit_count, u'\0');
    for (std::size_t i = 0; i < unit_count; ++i)
        content[i] = static_cast<char16_t>(0x0101 + (i * 7919) % 0xFE00);   // never zero, both bytes vary
    for (std::size_t zero : zeros) content[zero] = u'\0';

    Bytes bytes = little_endian(content);
    bytes.push_back(0x7A);   // a final odd byte
    put("big.bin", bytes);

    std::vector<std::u16string> expected;
    std::size_t start = 0;
    for (std::size_t zero : zeros) {
        expected.push_back(content.substr(start, zero - start));
        start = zero + 1;
    }
    expected.push_back(u"");   // after the last zero only the odd byte is left

    // The text a piece is read into may hold anything before: nothing, the
    // previous piece, or more units than any piece, which the read must not
    // leave behind.
    const std::u16string longer(unit_count + 1000, u'x');
    for (const char* held_before : {"nothing", "the previous piece", "a longer text"}) {
        SCOPED_TRACE(held_before);
        InFile in(path("big.bin"));
        in.SkipBOM();
        std::u16string reused;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::u16string fresh;
            std::u16string& piece = held_before[0] == 'n' ? fresh : reused;
            if (held_before[0] == 'a') piece = longer;
            in >> piece;
            ASSERT_EQ(piece, expected[i]) << "piece " << i;
        }
        std::u16string after_end = longer;
        in >> after_end;
        EXPECT_EQ(after_end, u"");
    }
}

// A large file with no zero unit is read to its very end, whatever the text
// held before: nothing of the text's earlier units, and no unit of the room
// kept for seeing the end, may be left after the file's last unit.
TEST_F(FileStreams, ALargeFileWithoutZeroUnitsIsReadToItsEndExactly) {
    std::u16string content(100'000, u'\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char16_t>(u'A' + i % 26);
    put("big.bin", little_endian(content));
    for (const std::u16string& held_before : {std::u16string(), std::u16string(10, u'x'), std::u16string(300'000, u'x')}) {
        SCOPED_TRACE("the text held " + std::to_string(held_before.size()) + " units");
        InFile in(path("big.bin"));
        std::u16string text = held_before;
        in >> text;
        EXPECT_EQ(text.size(), content.size());
        EXPECT_TRUE(text == content) << "the text differs from the file";
    }
}

TEST_F(FileStreams, ReadReportsTheBytesItGot) {
    put("in.bin", {0x41, 0x42, 0x43});
    InFile in(path("in.bin"));
    unsigned char buffer[8] = {};
    EXPECT_EQ(in.read(buffer, 2), 2u);
    EXPECT_EQ(in.read(buffer + 2, 5), 1u);   // short at the end, no error
    EXPECT_EQ(in.read(buffer, 5), 0u);
    EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x41, 0x42, 0x43}));
}

// --- writing -----------------------------------------------------------------

TEST_F(FileStreams, WritesCodeUnitsLowByteFirstWithNothingAdded) {
    {
        OutFile out(path("path.bin"));
        out << u"C:\\x";
    }
    EXPECT_EQ(contents("path.bin"), (Bytes{0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x78, 0x00}));

    { OutFile(path("empty.bin")) << u""; }
    EXPECT_TRUE(std::filesystem::exists(folder_ / "empty.bin"));
    EXPECT_EQ(contents("empty.bin"), Bytes{});

    {
        OutFile out(path("chained.bin"));
        out << u"ab" << u"c";
    }
    EXPECT_EQ(contents("chained.bin"), (Bytes{0x61, 0x00, 0x62, 0x00, 0x63, 0x00}));

    {
        OutFile out(path("raw.bin"));
        out.write("\x01\x02\x03", 3);
        out << u"\u20AC";   // follows the raw bytes directly
    }
    EXPECT_EQ(contents("raw.bin"), (Bytes{0x01, 0x02, 0x03, 0xAC, 0x20}));
}

TEST_F(FileStreams, OpeningForWritingTruncates) {
    put("old.bin", {1, 2, 3, 4, 5, 6});
    { OutFile out(path("old.bin")); }
    EXPECT_EQ(contents("old.bin"), Bytes{});
}

TEST_F(FileStreams, BackslashesInThePathSeparateFolders) {
    std::filesystem::create_directory(folder_ / "sub");
    const std::u16string windows_style = folder_.u16string() + u"\\sub\\file.bin";
    { OutFile(windows_style) << u"A"; }
    EXPECT_EQ(contents("sub/file.bin"), (Bytes{0x41, 0x00}));
    EXPECT_EQ(platform::headless::native_path(u"C:\\x\\\u00E4.ifc"), "C:/x/\xC3\xA4.ifc");
}

// --- errors ------------------------------------------------------------------

TEST_F(FileStreams, FailedOpensThrowTheStreamError) {
    expect_stream_error([&] { InFile in(path("missing.bin")); });
    expect_stream_error([&] { InFile in(u""); });
    expect_stream_error([&] { OutFile out(u""); });
    expect_stream_error([&] { InFile in(path("no-folder/file.bin")); });
    expect_stream_error([&] { OutFile out(path("no-folder/file.bin")); });
    EXPECT_FALSE(std::filesystem::exists(folder_ / "no-folder"));   // no folder is created
}

TEST_F(FileStreams, AWriteToAFullDeviceThrowsTheStreamError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    OutFile out(u"/dev/full");
    // More than the runtime library buffers, so the device's refusal shows at once.
    const std::u16string text(1 << 17, u'x');
    expect_stream_error([&] { out << text; });
}

TEST_F(FileStreams, AShortWriteThrowsAndKeepsTheAcceptedBytes) {
    platform::file_api().write = [](const void* data, std::size_t size, std::FILE* file) {
        return std::fwrite(data, 1, size / 2, file);
    };
    {
        OutFile out(path("short.bin"));
        expect_stream_error([&] { out << u"abcd"; });
        expect_stream_error([&] { out.write("xy", 2); });
    }
    EXPECT_EQ(contents("short.bin"), (Bytes{0x61, 0x00, 0x62, 0x00, 'x'}));
}

TEST_F(FileStreams, OpeningWithoutThrowingTellsWhetherTheFileOpened) {
    put("in.bin", {0x41, 0x00});
    {
        InFile in(path("in.bin"), std::nothrow);
        ASSERT_TRUE(in.is_open());
        std::u16string text;
        in >> text;
        EXPECT_EQ(text, u"A");
    }
    EXPECT_FALSE(InFile(path("missing.bin"), std::nothrow).is_open());
    EXPECT_FALSE(InFile(u"", std::nothrow).is_open());
    EXPECT_FALSE(OutFile(path("no-folder/file.bin"), std::nothrow).is_open());
    EXPECT_TRUE(OutFile(path("new.bin"), std::nothrow).is_open());
    EXPECT_EQ(contents("new.bin"), Bytes{});
}

// A full disk often shows only when the runtime library writes out its
// buffer: at the close, which then reports it like a short write.
TEST_F(FileStreams, AFailedCloseThrowsTheStreamError) {
    {
        OutFile out(path("ok.bin"));
        out << u"ab";
        EXPECT_NO_THROW(out.close());
    }
    EXPECT_EQ(contents("ok.bin"), (Bytes{0x61, 0x00, 0x62, 0x00}));
    if (std::filesystem::exists("/dev/full")) {
        OutFile out(u"/dev/full");
        out << u"ab";   // fits the runtime library's buffer
        expect_stream_error([&] { out.close(); });
    }
    platform::file_api().close = [](std::FILE* file) {
        std::fclose(file);
        return EOF;
    };
    OutFile out(path("closing.bin"));
    expect_stream_error([&] { out.close(); });
}

TEST_F(FileStreams, AllFileWorkGoesThroughTheSwappableTable) {
    put("in.bin", {0x41, 0x00});
    platform::file_api().read = [](void*, std::size_t, std::FILE*) -> std::size_t { return 0; };
    {
        InFile in(path("in.bin"));
        in.SkipBOM();
        std::u16string text = u"old";
        in >> text;   // a read error reads as the end of the file
        EXPECT_EQ(text, u"");
    }
    platform::file_api().open = [](const std::u16string&, const char*) -> std::FILE* { return nullptr; };
    expect_stream_error([&] { InFile in(path("in.bin")); });
    expect_stream_error([&] { OutFile out(path("out.bin")); });
}

}  // namespace
