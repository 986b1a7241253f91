// OutFile and InFile against real files in a scratch folder, and through a
// swapped platform::file_api() where a fault has to be forced.
#include "framework/file_streams.h"
#include "utf16_bytes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// A file that is not there has known content (none); one the system would
// not open (held by another program, refused) has not.
TEST_F(FileStreams, AFileThatIsNotThereIsToldFromOneThatWouldNotOpen) {
    put("held.bin", {0x41, 0x00});
    EXPECT_TRUE(InFile(path("missing.bin"), std::nothrow).missing());
    EXPECT_TRUE(InFile(path("no-folder/missing.bin"), std::nothrow).missing());
    EXPECT_FALSE(InFile(path("held.bin"), std::nothrow).missing());

    static int refusal = 0;   // -1: the failing open leaves errno as it finds it
    platform::file_api().open = [](const std::u16string&, const char*) -> std::FILE* {
        if (refusal >= 0) errno = refusal;
        return nullptr;
    };
    for (int error : {EACCES, EIO, -1}) {
        refusal = error;
        errno = ENOENT;   // stale, from an earlier call
        InFile refused(path("held.bin"), std::nothrow);
        EXPECT_FALSE(refused.is_open());
        EXPECT_FALSE(refused.missing()) << "errno " << error;
    }
    refusal = ENOENT;
    EXPECT_TRUE(InFile(path("held.bin"), std::nothrow).missing());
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

// --- failures of the system while reading -----------------------------------

// A text of `count` units, none zero, each telling its place.
std::u16string numbered_units(std::size_t count) {
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(0x0100 + i % 0xFE00);
    return text;
}

// A failed seek leaves the position unknown: the text read before it stands,
// nothing after it is read, and failed() tells the caller.
TEST_F(FileStreams, AFailedSeekEndsTheDataAndNothingAfterItIsRead) {
    // No mark: SkipBOM goes back to byte 0, and cannot.
    put("no-mark.bin", {0x41, 0x00, 0x42, 0x00});
    platform::file_api().seek_start = [](std::FILE*) { return -1; };
    {
        InFile in(path("no-mark.bin"));
        in.SkipBOM();
        EXPECT_TRUE(in.failed());
        std::u16string text = u"old";
        in >> text;
        EXPECT_EQ(text, u"") << "read from byte 1, every unit would be wrong";
    }
    platform::file_api() = platform::native_file_api();

    // A zero unit early in a file longer than one read: the position cannot
    // be put back just after it.
    std::u16string content = numbered_units(20'000);
    content[10] = u'\0';
    put("zero.bin", little_endian(content));
    platform::file_api().seek_current = [](std::FILE*, long) { return -1; };
    InFile in(path("zero.bin"));
    EXPECT_FALSE(in.failed());
    std::u16string first, second = u"old";
    in >> first >> second;
    EXPECT_EQ(first, content.substr(0, 10));
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(second, u"") << "the units after the first read would follow the zero unit";
    unsigned char byte = 0;
    EXPECT_EQ(in.read(&byte, 1), 0u);
}

// A read error ends the text with what came before it; no later read may
// add units from after the gap.
TEST_F(FileStreams, AReadErrorEndsTheTextAndNothingAfterItIsRead) {
    const std::u16string content = numbered_units(20'000);
    put("in.bin", little_endian(content));
    platform::file_api().read = [](void* buffer, std::size_t size, std::FILE* file) {
        return std::fread(buffer, 1, size / 2, file);   // half of it, then an error
    };
    platform::file_api().error = [](std::FILE*) { return 1; };
    InFile in(path("in.bin"));
    std::u16string first, second = u"old";
    in >> first;
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(first == content.substr(0, first.size()));
    EXPECT_LT(first.size(), content.size());
    in >> second;
    EXPECT_EQ(second, u"");

    // A short read with no error is the end of the file, not a failure.
    platform::file_api() = platform::native_file_api();
    InFile whole(path("in.bin"));
    whole >> first;
    EXPECT_FALSE(whole.failed());
    EXPECT_TRUE(first == content);
}

// The size is only a hint: a stream that cannot tell it is read whole all the same.
TEST_F(FileStreams, AFileWhoseSizeCannotBeToldIsReadWhole) {
    std::u16string content = numbered_units(50'000);
    content[30'000] = u'\0';
    put("in.bin", little_endian(content));
    platform::file_api().bytes_left = [](std::FILE*) -> long long { return -1; };
    InFile in(path("in.bin"));
    std::u16string first, second;
    in >> first >> second;
    EXPECT_FALSE(in.failed());
    EXPECT_TRUE(first == content.substr(0, 30'000));
    EXPECT_TRUE(second == content.substr(30'001));
}

// --- the table is the only way to the files ----------------------------------

// Files held in memory behind handles that are no runtime-library streams at
// all: any call of the runtime library on one, past the table, would crash.
struct MemoryStream {
    std::u16string path;
    std::size_t position = 0;
};
std::map<std::u16string, Bytes> memory_files;
std::map<std::string, int> memory_calls;

MemoryStream& memory_stream(std::FILE* file) { return *reinterpret_cast<MemoryStream*>(file); }

const platform::FileApi memory_table{
    [](const std::u16string& path, const char* mode) -> std::FILE* {
        ++memory_calls["open"];
        if (mode[0] == 'w') memory_files[path].clear();
        else if (!memory_files.contains(path)) return nullptr;
        return reinterpret_cast<std::FILE*>(new MemoryStream{path});
    },
    [](void* buffer, std::size_t size, std::FILE* file) {
        ++memory_calls["read"];
        MemoryStream& stream = memory_stream(file);
        const Bytes& bytes = memory_files[stream.path];
        const std::size_t count = std::min(size, bytes.size() - stream.position);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(stream.position), count, static_cast<unsigned char*>(buffer));
        stream.position += count;
        return count;
    },
    [](const void* data, std::size_t size, std::FILE* file) {
        ++memory_calls["write"];
        MemoryStream& stream = memory_stream(file);
        const auto* first = static_cast<const unsigned char*>(data);
        memory_files[stream.path].insert(memory_files[stream.path].end(), first, first + size);
        stream.position += size;
        return size;
    },
    [](std::FILE*) {
        ++memory_calls["error"];
        return 0;
    },
    [](std::FILE* file) {
        ++memory_calls["seek_start"];
        memory_stream(file).position = 0;
        return 0;
    },
    [](std::FILE* file, long offset) {
        ++memory_calls["seek_current"];
        MemoryStream& stream = memory_stream(file);
        const long long to = static_cast<long long>(stream.position) + offset;
        if (to < 0 || to > static_cast<long long>(memory_files[stream.path].size())) return -1;
        stream.position = static_cast<std::size_t>(to);
        return 0;
    },
    [](std::FILE* file) -> long long {
        ++memory_calls["bytes_left"];
        const MemoryStream& stream = memory_stream(file);
        return static_cast<long long>(memory_files[stream.path].size() - stream.position);
    },
    [](std::FILE* file) {
        ++memory_calls["close"];
        delete &memory_stream(file);
        return 0;
    },
};

TEST_F(FileStreams, EveryFileCallGoesThroughTheTable) {
    memory_files.clear();
    memory_calls.clear();
    platform::file_api() = memory_table;

    std::u16string large = numbered_units(40'000);
    large[20'000] = u'\0';
    {
        OutFile out(u"C:\\x\\large.bin");
        out.write("\xFF\xFE", 2);
        out << large;
        out.close();
    }
    Bytes written = {0xFF, 0xFE};
    const Bytes units = little_endian(large);
    written.insert(written.end(), units.begin(), units.end());
    EXPECT_TRUE(memory_files[u"C:\\x\\large.bin"] == written);
    memory_files[u"C:\\x\\plain.bin"] = {0x41, 0x00, 0x42, 0x00};

    InFile in(u"C:\\x\\large.bin");
    in.SkipBOM();
    std::u16string first, second, after;
    in >> first >> second >> after;
    EXPECT_TRUE(first == large.substr(0, 20'000));
    EXPECT_TRUE(second == large.substr(20'001));
    EXPECT_EQ(after, u"");
    EXPECT_FALSE(in.failed());

    InFile plain(u"C:\\x\\plain.bin", std::nothrow);
    ASSERT_TRUE(plain.is_open());
    plain.SkipBOM();
    plain >> first;
    EXPECT_EQ(first, u"AB");
    EXPECT_FALSE(InFile(u"C:\\x\\missing.bin", std::nothrow).is_open());

    for (const char* entry : {"open", "read", "write", "error", "seek_start", "seek_current", "bytes_left", "close"})
        EXPECT_GT(memory_calls[entry], 0) << entry << " was never called: the case does not reach it";
}

}  // namespace
