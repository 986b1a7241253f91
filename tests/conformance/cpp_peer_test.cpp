// The C++ peer, fenwa_exchange.h, against the shared conformance cases: the
// bytes decoded, normalised for each file, and read back through the files.
#include <gtest/gtest.h>

#include <random>

#include "fenwa_exchange.h"
#include "tests/conformance/case_files.h"

namespace fx = fenwa_exchange;

namespace {

std::vector<std::pair<std::u16string, std::u16string>> pairs(const std::vector<fx::Property>& properties) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const fx::Property& p : properties) out.emplace_back(p.name, p.value);
    return out;
}

const std::vector<conformance::Case>& cases() {
    static const std::vector<conformance::Case> all = conformance::load_cases(FENWA_CONFORMANCE_CASES);
    return all;
}

TEST(CppPeerConformance, DecodesEveryCaseAsExpected) {
    for (const conformance::Case& c : cases()) {
        SCOPED_TRACE(c.name);
        if (!c.bytes) continue;
        const std::u16string text = fx::decode(*c.bytes);
        EXPECT_EQ(text, c.expected["text"].text);
        EXPECT_EQ(fx::model_path_from_text(text), c.expected["model"].text);
        EXPECT_EQ(fx::guids_from_text(text), c.expected["selection"].texts());
        EXPECT_EQ(pairs(fx::properties_from_text(text)), c.expected["properties"].text_pairs());
    }
}

TEST(CppPeerConformance, ReadsEveryCaseFromTheFiles) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fenwa-conformance-" + std::to_string(std::random_device{}()));
    for (const conformance::Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.bytes)
            for (std::string_view name : {fx::model_file, fx::selection_file, fx::properties_file})
                std::ofstream(fx::exchange_file(folder, name), std::ios::binary) << *c.bytes;
        const auto model = fx::read_model_path(folder);
        const auto selection = fx::read_selection(folder);
        const auto properties = fx::read_properties(folder);
        if (c.expected["missing"].flag) {
            EXPECT_FALSE(model || selection || properties);
            continue;
        }
        ASSERT_TRUE(model && selection && properties);
        EXPECT_EQ(*model, c.expected["model"].text);
        EXPECT_EQ(*selection, c.expected["selection"].texts());
        EXPECT_EQ(pairs(*properties), c.expected["properties"].text_pairs());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
