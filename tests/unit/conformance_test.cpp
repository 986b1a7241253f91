// The plug-in's own readers and writer against the shared conformance cases
// of tests/conformance: the bytes read through InFile as a poll reads them,
// normalised as for File.fenwa and GUID.fenwa, and the plug-in's
// Properties.fenwa lines built from the cases' viewer properties.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "bridge/exchange_format.h"
#include "framework/file_streams.h"
#include "tests/conformance/case_files.h"
#include "utf16_bytes.h"

namespace {

// The cases are found from this source file's own location, two folders up and then into
// conformance/cases, so the test does not depend on the working directory.
const std::filesystem::path cases_folder =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "conformance" / "cases";

class PluginConformance : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // on failure the assertion ends SetUp and the test fails.
        std::string pattern = (std::filesystem::temp_directory_path() / "fenwa-conformance-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The file's text as a poll reads it: open, SkipBOM, one >>. Nothing
    // when it cannot be opened.
    std::optional<std::u16string> read_as_the_plugin(const conformance::Case& c) const {
        // Removing first matters for cases without bytes: then no file exists, the open fails, and
        // the case reads as missing.
        const std::filesystem::path path = folder_ / "GUID.fenwa";
        std::filesystem::remove(path);
        // Binary mode writes the case bytes unchanged, with no newline translation, so marks and
        // CRs reach the reader as given.
        if (c.bytes) std::ofstream(path, std::ios::binary) << *c.bytes;
        try {
            InFile file(path.u16string());
            file.SkipBOM();
            std::u16string text;
            file >> text;
            return text;
        } catch (int error) {
            EXPECT_EQ(error, stream_error);
            return std::nullopt;
        }
    }

    std::filesystem::path folder_;
};

TEST_F(PluginConformance, ReadsEveryCaseAsExpected) {
    for (const conformance::Case& c : conformance::load_cases(cases_folder)) {
        SCOPED_TRACE(c.name);
        const std::optional<std::u16string> text = read_as_the_plugin(c);
        if (!text) {
            EXPECT_TRUE(c.expected["missing"].flag);
            EXPECT_TRUE(c.expected["model"].is_null());
            continue;
        }
        EXPECT_EQ(*text, c.expected["text"].text);

        std::u16string model = *text;   // read_fenwa_file
        exchange::trim_in_place(model);
        EXPECT_EQ(model, c.expected["model"].text);

        std::u16string list = *text;    // read_fenwa_guid
        exchange::trim_in_place(list);
        exchange::remove_cr_in_place(list);
        std::vector<std::u16string> guids;   // split at LF, as the plug-in looks each line up
        // An empty list yields no GUIDs at all rather than one empty line; "a\nb" gives {"a",
        // "b"}.
        if (!list.empty()) {
            guids.emplace_back();
            for (char16_t unit : list) {
                if (unit == u'\n') guids.emplace_back();
                else guids.back() += unit;
            }
        }
        EXPECT_EQ(guids, c.expected["selection"].texts());
    }
}

// The returned property points into the strings of `source`, so `source` must outlive it.
viewer::Property viewer_property(const conformance::Json& source) {
    viewer::Property property{};
    const conformance::Json& name = source["name"];
    property.name = name.is_null() ? nullptr : name.text.c_str();
    property.type = static_cast<std::uint32_t>(source["type"].value);
    // Only text properties read "text"; every other type code reads "number".
    if (property.type == viewer::property_text)
        property.value.text = source["text"].is_null() ? nullptr : source["text"].text.c_str();
    else
        property.value.number = source["number"].value;
    return property;
}

TEST_F(PluginConformance, WritesTheCasesPropertiesByteForByte) {
    int checked = 0;
    for (const conformance::Case& c : conformance::load_cases(cases_folder)) {
        const conformance::Json& writes = c.expected["plugin_writes"];
        if (writes.is_null()) continue;
        SCOPED_TRACE(c.name);
        // The separator is the first unit of the case's separator text; at(0) throws on an empty
        // one.
        const char16_t separator = writes["separator"].text.at(0);
        std::u16string text;   // save_propertis: an LF between lines
        bool first_line = true;
        for (const conformance::Json& source : writes["properties"].items) {
            if (!first_line) text += u'\n';
            first_line = false;
            exchange::append_property_line(text, viewer_property(source), separator);
        }
        // The lines are encoded as little-endian UTF-16 without a byte-order mark before the
        // byte-for-byte comparison.
        const test_bytes::Bytes bytes = test_bytes::little_endian(text);
        ASSERT_TRUE(c.bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *c.bytes);
        ++checked;
    }
    // At least five cases must carry plugin_writes, so a folder with too few of them does not pass
    // unnoticed.
    EXPECT_GE(checked, 5);
}

}  // namespace
