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
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "file_faults.h"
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

// >> reads a file block by block and stops at the block that ends its text:
// a text ended by a zero unit early in a large file costs one read, and the
// next >> reads on from there, to the end of the file, which it closes.
TEST_F(FileStreams, AReadStopsAtTheBlockThatEndsTheText) {
    std::u16string content(100'000, u'x');   // more than the first read's room
    content[10] = u'\0';
    Bytes bytes = {0xFF, 0xFE};
    const Bytes units = little_endian(content);
    bytes.insert(bytes.end(), units.begin(), units.end());
    put("in.bin", bytes);

    file_faults::FaultyFileTable table;
    InFile in(path("in.bin"));
    in.SkipBOM();
    EXPECT_EQ(table.open_streams(), std::vector<std::string>{"in.bin"});
    std::u16string first;
    in >> first;
    EXPECT_EQ(first, content.substr(0, 10));
    const auto reads = [&] {
        const std::vector<std::string>& log = table.log();
        return std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.ends_with(" read in.bin"); });
    };
    EXPECT_EQ(reads(), 2) << "the mark, then one block";
    EXPECT_EQ(table.open_streams(), std::vector<std::string>{"in.bin"}) << "the rest waits for the next text";
    std::u16string second;
    in >> second;
    EXPECT_TRUE(second == content.substr(11));
    EXPECT_TRUE(table.open_streams().empty()) << "the file is still open at its end";
    EXPECT_EQ(table.log().back(), std::to_string(table.calls()) + " close in.bin");
    EXPECT_FALSE(in.failed());
}

// A text kept from one read to the next, as a poll keeps its read buffer,
// takes the file in its own memory every time, mark or not: a large file
// read again at every poll must not fault in fresh pages each time.
TEST_F(FileStreams, AKeptTextTakesTheFileInItsOwnMemory) {
    std::u16string content(300'000, u'g');
    put("plain.bin", little_endian(content));
    Bytes marked = {0xFF, 0xFE};
    const Bytes units = little_endian(content);
    marked.insert(marked.end(), units.begin(), units.end());
    put("marked.bin", marked);

    std::u16string kept;
    for (const char* name : {"plain.bin", "marked.bin", "plain.bin"}) {
        InFile(path(name)) >> kept;   // the first read may place it anywhere
        SCOPED_TRACE(name);
        const char16_t* const memory = kept.data();
        for (int poll = 0; poll < 3; ++poll) {
            InFile in(path(name));
            in.SkipBOM();
            in >> kept;
            EXPECT_EQ(kept.data(), memory) << "poll " << poll;
            EXPECT_TRUE(kept == content);
        }
    }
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

// A whole-file write puts its text in the file's place in one step: whichever
// call of it fails (the open beside the file, a write, the close, the
// replace), the file is as it was and nothing is left beside it; a reader
// never finds it emptied or half-written.
TEST_F(FileStreams, AWholeFileWriteReplacesTheFileOrLeavesItAsItWas) {
    const std::u16string text(70'000, u'w');   // more than the runtime library buffers
    const Bytes whole = little_endian(text);
    const Bytes before = {0x6F, 0x00, 0x6C, 0x00, 0x64, 0x00};
    struct Case {
        std::size_t failing_call;   // 0: none; calls: 1 open, 2 write, 3 close, 4 replace
        bool written;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("failing call " + std::to_string(c.failing_call));
        put("out.bin", before);
        file_faults::FaultyFileTable table;
        if (c.failing_call != 0) table.fail_at(c.failing_call, file_faults::Mode::once);
        EXPECT_EQ(write_whole_file(path("out.bin"), text), c.written);
        EXPECT_TRUE(table.open_streams().empty());
        EXPECT_TRUE(contents("out.bin") == (c.written ? whole : before));
        EXPECT_FALSE(std::filesystem::exists(folder_ / "out.bin.tmp")) << "left beside the file";
        if (c.failing_call == 0)
            EXPECT_EQ(table.log(), (std::vector<std::string>{"1 open out.bin.tmp wb", "2 write out.bin.tmp",
                                                             "3 close out.bin.tmp", "4 replace out.bin.tmp out.bin"}));
    }
    EXPECT_TRUE(write_whole_file(path("empty.bin"), u""));
    EXPECT_EQ(contents("empty.bin"), Bytes{});
    EXPECT_FALSE(write_whole_file(path("no-folder/out.bin"), text));
    EXPECT_FALSE(write_whole_file(u"", text));
    EXPECT_FALSE(std::filesystem::exists(".tmp"));
}

// A reader that opened the file before the write keeps reading the old text
// whole, as one that opens it after reads the new one: the replace never
// writes into the file a reader has.
TEST_F(FileStreams, AReaderOfTheOldFileReadsItWholeWhileItIsReplaced) {
    const std::u16string old_text(50'000, u'o');
    const std::u16string new_text(30'000, u'n');
    { OutFile(path("list.bin")) << old_text; }
    InFile reader(path("list.bin"));
    ASSERT_TRUE(write_whole_file(path("list.bin"), new_text));
    std::u16string read;
    reader >> read;
    EXPECT_TRUE(read == old_text) << read.size() << " units";
    InFile(path("list.bin")) >> read;
    EXPECT_TRUE(read == new_text);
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

    // The fault table's failed open is a refusal too, whatever errno held before.
    platform::file_api() = platform::native_file_api();
    file_faults::FaultyFileTable table;
    table.fail_at(1, file_faults::Mode::once);
    errno = ENOENT;
    InFile refused(path("held.bin"), std::nothrow);
    EXPECT_FALSE(refused.is_open());
    EXPECT_FALSE(refused.missing());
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

// --- the table is the only way to the files ----------------------------------

// Files held in memory behind handles that are no runtime-library streams at
// all: any call of the runtime library on one, past the table, would crash.
struct MemoryStream {
    std::u16string path;
    std::size_t position = 0;
};
std::map<std::u16string, Bytes> memory_files;
std::map<std::string, int> memory_calls;
// What the size entry reports of a file of `actual` bytes: the truth unless
// a test makes it lie, as a file that changes between the size and the read.
std::function<long long(long long actual)> reported_size = [](long long actual) { return actual; };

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
        ++memory_calls["close"];
        delete &memory_stream(file);
        return 0;
    },
    [](std::FILE* file) {
        ++memory_calls["size"];
        return reported_size(static_cast<long long>(memory_files[memory_stream(file).path].size()));
    },
    [](const std::u16string& from, const std::u16string& to) {
        ++memory_calls["replace"];
        const auto found = memory_files.find(from);
        if (found == memory_files.end()) return false;
        memory_files[to] = std::move(found->second);
        memory_files.erase(from);
        return true;
    },
    [](const std::u16string& path) {
        ++memory_calls["remove"];
        return memory_files.erase(path) != 0;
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

    for (const char* entry : {"open", "read", "write", "error", "close", "size"})
        EXPECT_GT(memory_calls[entry], 0) << entry << " was never called: the case does not reach it";
}

// The size is a hint of the room a read needs: a file that grew or shrank
// since, or whose size the system cannot tell, reads the same, with or
// without a mark, of an odd byte count too.
TEST_F(FileStreams, TheFileSizeIsOnlyAHintForTheRead) {
    platform::file_api() = memory_table;
    const std::u16string text = numbered_units(30'000);
    const struct {
        const char* name;
        std::function<long long(long long)> report;
    } sizes[] = {
        {"true", [](long long actual) { return actual; }},
        {"unknown", [](long long) { return -1LL; }},
        {"empty", [](long long) { return 0LL; }},
        {"one byte", [](long long) { return 1LL; }},
        {"a mark", [](long long) { return 2LL; }},
        {"smaller by a byte", [](long long actual) { return actual - 1; }},
        {"half", [](long long actual) { return actual / 2; }},
        {"larger by a byte", [](long long actual) { return actual + 1; }},
        {"twice", [](long long actual) { return actual * 2; }},
    };
    for (const auto& [name, report] : sizes) {
        for (const bool mark : {false, true}) {
            for (const bool odd_byte : {false, true}) {
                Bytes bytes = mark ? Bytes{0xFF, 0xFE} : Bytes{};
                const Bytes units = little_endian(text);
                bytes.insert(bytes.end(), units.begin(), units.end());
                if (odd_byte) bytes.push_back(0x41);
                memory_files[u"f"] = bytes;
                reported_size = report;
                InFile in(u"f");
                in.SkipBOM();
                std::u16string got = u"held before";
                in >> got;
                EXPECT_TRUE(got == text) << "size " << name << (mark ? ", mark" : "") << (odd_byte ? ", odd byte" : "");
                EXPECT_FALSE(in.failed());
            }
        }
    }
    reported_size = [](long long actual) { return actual; };
}


// --- every short file against a model of the runtime library's stream -------

// The stream in plain words, byte by byte: a position and the end-of-file
// indicator, which a read that comes up short sets; SkipBOM and >> as their
// algorithms go.
struct StreamModel {
    Bytes bytes;
    std::size_t at = 0;
    bool eof = false;

    std::size_t read(unsigned char* out, std::size_t count) {
        std::size_t got = 0;
        while (got < count && at < bytes.size()) out[got++] = bytes[at++];
        if (got < count) eof = true;
        return got;
    }
    void skip_bom() {
        if (eof) return;
        unsigned char byte = 0;
        if (read(&byte, 1) == 1 && byte == 0xFF) {
            if (!eof) read(&byte, 1);
            return;
        }
        at = 0;   // back to the start, which clears the end-of-file indicator
        eof = false;
    }
    std::u16string text() {
        std::u16string text;
        unsigned char pair[2];
        while (read(pair, 2) == 2) {
            const auto unit = static_cast<char16_t>(pair[0] | pair[1] << 8);
            if (unit == 0) break;
            text += unit;
        }
        return text;
    }
};

// Every file of up to five bytes over 00, 41, FE and FF, each read with every
// sequence of up to three calls of SkipBOM, >>, read of 1 and read of 3 bytes.
TEST_F(FileStreams, EveryShortFileAndEverySequenceOfReadsFollowsTheStreamModel) {
    platform::file_api() = memory_table;
    const unsigned char alphabet[] = {0x00, 0x41, 0xFE, 0xFF};
    std::vector<Bytes> files = {{}};
    for (std::size_t from = 0; files.back().size() < 5; ++from)
        for (unsigned char byte : alphabet) {
            Bytes longer = files[from];
            longer.push_back(byte);
            files.push_back(longer);
        }
    enum Call { skip_bom, text, read_1, read_3 };
    std::vector<std::vector<Call>> sequences = {{}};
    for (std::size_t from = 0; sequences.back().size() < 3; ++from)
        for (Call call : {skip_bom, text, read_1, read_3}) {
            std::vector<Call> longer = sequences[from];
            longer.push_back(call);
            sequences.push_back(longer);
        }

    int mismatches = 0;
    for (const Bytes& bytes : files) {
        memory_files[u"f"] = bytes;
        for (const std::vector<Call>& sequence : sequences) {
            InFile in(u"f");
            StreamModel model{bytes};
            std::string trace = ::testing::PrintToString(bytes) + ":";
            for (Call call : sequence) {
                if (call == skip_bom) {
                    trace += " SkipBOM";
                    in.SkipBOM();
                    model.skip_bom();
                } else if (call == text) {
                    trace += " >>";
                    std::u16string got = u"held before";
                    in >> got;
                    if (got != model.text()) ++mismatches, ADD_FAILURE() << trace;
                } else {
                    const unsigned count = call == read_1 ? 1 : 3;
                    trace += " read " + std::to_string(count);
                    unsigned char got[3] = {}, expected[3] = {};
                    const unsigned got_count = in.read(got, count);
                    const std::size_t expected_count = model.read(expected, count);
                    if (got_count != expected_count || !std::equal(got, got + got_count, expected))
                        ++mismatches, ADD_FAILURE() << trace;
                }
                if (mismatches > 20) return;   // enough to see the fault
            }
            EXPECT_FALSE(in.failed()) << trace;
        }
    }
}

}  // namespace
