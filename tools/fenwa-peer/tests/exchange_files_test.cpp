// Reading and writing the exchange files in a real folder through the library.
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

}  // namespace
