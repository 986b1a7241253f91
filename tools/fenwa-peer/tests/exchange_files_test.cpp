// Reading and writing the exchange files in a real folder through the library.
#include <atomic>
#include <thread>

#include "fenwa_exchange.h"
#include "temp_folder.h"

namespace fx = fenwa_exchange;
using namespace std::string_literals;

namespace {

using ExchangeFiles = TempFolder;

TEST_F(ExchangeFiles, WritesReplaceTheWholeFile) {
    put("GUID.fenwa", std::string(200, 'x'));
    ASSERT_TRUE(fx::write_selection(folder, {u"A", u"B"}));
    EXPECT_EQ(bytes_of("GUID.fenwa"), "A\0\n\0B\0"s);   // binary: no newline translation
    ASSERT_TRUE(fx::write_model_path(folder, u"C:\\M.ifc", {.byte_order_mark = true, .crlf = true}));
    EXPECT_EQ(bytes_of("File.fenwa"), "\xFF\xFE" "C\0:\0\\\0M\0.\0i\0f\0c\0\r\0\n\0"s);
}

TEST_F(ExchangeFiles, ReadsBackWhatTheApplicationWrote) {
    put("File.fenwa", "\xFF\xFE" " \0C\0:\0\\\0x\0\r\0\n\0"s);
    EXPECT_EQ(fx::read_model_path(folder), u"C:\\x");
    put("GUID.fenwa", "a\0\r\0\n\0b\0\0\0c\0"s);   // the zero unit ends the list after b
    EXPECT_EQ(fx::read_selection(folder), (std::vector<std::u16string>{u"a", u"b"}));
    put("Properties.fenwa", "\xFF\xFE" "A\0 \0=\0 \0\\\0\\\0"s);
    EXPECT_EQ(fx::read_properties(folder), (std::vector<fx::Property>{{u"A", u"\\"}}));
}

TEST_F(ExchangeFiles, MissingFilesAndFoldersFail) {
    EXPECT_EQ(fx::read_model_path(folder), std::nullopt);
    EXPECT_EQ(fx::read_selection(folder), std::nullopt);
    EXPECT_EQ(fx::read_properties(folder), std::nullopt);
    EXPECT_FALSE(fx::write_model_path(folder / "missing", u"x"));
    EXPECT_FALSE(fx::write_selection(folder / "missing", {u"x"}));
}

TEST_F(ExchangeFiles, AFolderInPlaceOfAFileFailsCleanly) {
    std::filesystem::create_directory(file("GUID.fenwa"));
    EXPECT_EQ(fx::read_selection(folder), std::nullopt);
    EXPECT_FALSE(fx::write_selection(folder, {u"x"}));
}

struct RequestCase {
    const char* what;
    std::optional<std::string> guids_in_place;
    std::vector<std::u16string> guids;
    bool answer_due;
};

TEST_F(ExchangeFiles, ASelectionIsDueAnAnswerOnlyWhenThePluginWillAct) {
    const RequestCase cases[] = {
        {"no file yet", std::nullopt, {u"A"}, true},
        {"another order is another list", "A\0\n\0B\0"s, {u"B", u"A"}, true},
        {"the same list: nothing to do", "A\0\n\0B\0"s, {u"A", u"B"}, false},
        {"the same once normalised", "\xFF\xFE\r\0\n\0A\0\r\0\n\0B\0\r\0\n\0"s, {u"A", u"B"}, false},
        {"an empty list selects nothing", "A\0"s, {}, false},
        {"a blank list is empty", "A\0"s, {u" "}, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file("GUID.fenwa"));
        if (c.guids_in_place) put("GUID.fenwa", *c.guids_in_place);
        put("Properties.fenwa", "o\0l\0d\0"s);
        const fx::Request request = fx::write_selection(folder, c.guids);
        EXPECT_TRUE(request.written) << c.what;
        EXPECT_EQ(request.answer_due, c.answer_due) << c.what;
        // The stale answer goes exactly when a new one is due.
        EXPECT_EQ(std::filesystem::exists(file("Properties.fenwa")), !c.answer_due) << c.what;
    }
}

TEST_F(ExchangeFiles, AModelIsDueAnAnswerOnlyWhenObjectsAreToBeSelectedInIt) {
    put("File.fenwa", "a\0"s);
    put("GUID.fenwa", "G\0"s);
    EXPECT_FALSE(fx::write_model_path(folder, u" a\t").answer_due);   // the same model
    EXPECT_TRUE(fx::write_model_path(folder, u"b").answer_due);
    EXPECT_FALSE(std::filesystem::exists(file("Properties.fenwa")));
    put("GUID.fenwa", " \0"s);
    EXPECT_FALSE(fx::write_model_path(folder, u"c").answer_due);      // nothing to select
}

TEST_F(ExchangeFiles, TextsThatAreNotOneLineAreNotWritten) {
    EXPECT_FALSE(fx::write_selection(folder, {u"A", u"B\nC"}));
    EXPECT_FALSE(fx::write_selection(folder, {u"A\rB"}));
    EXPECT_FALSE(fx::write_model_path(folder, std::u16string(u"a\0b", 3)));
    EXPECT_FALSE(std::filesystem::exists(file("GUID.fenwa")));
    EXPECT_FALSE(std::filesystem::exists(file("File.fenwa")));
}

TEST_F(ExchangeFiles, AReaderNeverSeesAFileHalfReplaced) {
    const std::vector<std::u16string> first(3000, u"0Kk7FTOJr3ye0dqfNNr2Av"), second(2000, u"1hOSvn6df7F8_7GcBWlR72");
    const std::string contents[] = {fx::encode_lines(first), fx::encode_lines(second)};
    ASSERT_TRUE(fx::write_bytes(file("GUID.fenwa"), contents[0]));
    // The writer goes on until the reader has looked many times.
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::thread writer([&] {
        for (int i = 0; i < 100 || reads < 200; ++i) fx::write_bytes(file("GUID.fenwa"), contents[i % 2]);
        done = true;
    });
    int torn = 0;
    while (!done) {
        const std::string seen = bytes_of("GUID.fenwa");
        torn += seen != contents[0] && seen != contents[1];
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST_F(ExchangeFiles, WaitForAnswerWaitsUntilThePluginHasFilledTheFile) {
    EXPECT_FALSE(fx::wait_for_answer(folder, std::chrono::milliseconds(200)));
    std::thread plugin([&] {
        // It creates the file, asks the viewer for the properties, writes them.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        put("Properties.fenwa", "");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        put("Properties.fenwa", "N\0 \0=\0 \0v\0"s);
    });
    EXPECT_TRUE(fx::wait_for_answer(folder, std::chrono::seconds(10), std::chrono::milliseconds(500)));
    plugin.join();
    EXPECT_EQ(fx::read_properties(folder), (std::vector<fx::Property>{{u"N", u"v"}}));
}

}  // namespace
