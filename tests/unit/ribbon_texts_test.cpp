// A viewer that gives no text for a key (null or empty: it could not read the
// language file, or the file lacks the key) still gets two labelled buttons:
// the plug-in's own English, checked against the words of data/lang.en. A
// text the viewer serves is shown exactly as served.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "bridge/ribbon_texts.h"
#include "bridge_fixture.h"

namespace bridge_test {
namespace {

// data/lang.en read on its own, as key=value lines.
std::map<std::string, std::string> lang_en() {
    std::ifstream file(FENWA_DATA_DIR "/lang.en", std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(whole, line))
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return values;
}

const char* const keys[] = {"btn_on", "btn_on.hint", "btn_options", "btn_options.hint"};

TEST(BuiltinEnglish, IsTheTextOfLangEnForEveryKey) {
    const auto english = lang_en();
    ASSERT_EQ(english.size(), 4u) << "data/lang.en not found or not four keys";
    for (const char* key : keys) {
        ASSERT_NE(ribbon::builtin_english(key), nullptr) << key;
        EXPECT_EQ(fake::utf8(ribbon::builtin_english(key)), english.at(key)) << key;
    }
    EXPECT_EQ(ribbon::builtin_english("btn_other"), nullptr);
    EXPECT_EQ(ribbon::builtin_english(nullptr), nullptr);
}

// What the viewer's get_text gives for one key.
struct Null {};
struct Empty {};
using Served = std::variant<Null, Empty, std::u16string>;

struct TextsCase {
    const char* name;
    Served btn_on, btn_on_hint, btn_options, btn_options_hint;
};

std::ostream& operator<<(std::ostream& out, const TextsCase& c) {
    return out << c.name;
}

class RibbonTexts : public BridgeTest, public ::testing::WithParamInterface<TextsCase> {
protected:
    void serve(const char* key, const Served& served) {
        if (std::holds_alternative<Null>(served)) fake.texts.erase(key);
        else if (std::holds_alternative<Empty>(served)) fake.texts[key] = u"";
        else fake.texts[key] = std::get<std::u16string>(served);
    }
    // What the button must show: the served text, or the English of lang.en.
    static std::string shown(const Served& served, const char* key) {
        if (const auto* text = std::get_if<std::u16string>(&served)) return fake::utf8(*text);
        return lang_en().at(key);
    }
};

TEST_P(RibbonTexts, ServedTextsAreShownAsServedAndMissingOnesInEnglish) {
    const TextsCase& c = GetParam();
    serve("btn_on", c.btn_on);
    serve("btn_on.hint", c.btn_on_hint);
    serve("btn_options", c.btn_options);
    serve("btn_options.hint", c.btn_options_hint);
    std::filesystem::create_directories(cfg_file().parent_path());
    put_file(cfg_file(), little_endian(u"D:\\X"));

    load_plugin();
    const fake::Button* toggle = fake.button(bridge().btn_on_id);
    const fake::Button* options = fake.button(bridge().btn_options_id);
    ASSERT_TRUE(toggle && options);
    ASSERT_TRUE(toggle->caption && toggle->hint && options->caption && options->hint) << "a null text reached the viewer";
    EXPECT_EQ(fake::utf8(*toggle->caption), shown(c.btn_on, "btn_on"));
    EXPECT_EQ(fake::utf8(*toggle->hint), shown(c.btn_on_hint, "btn_on.hint"));
    EXPECT_EQ(fake::utf8(*options->caption), shown(c.btn_options, "btn_options"));
    EXPECT_EQ(fake::utf8(*options->hint), shown(c.btn_options_hint, "btn_options.hint") + "D:\\X");

    platform::headless::answer_folder_dialog(u"E:\\Y");
    click_options();
    EXPECT_EQ(fake::utf8(*options->caption), shown(c.btn_options, "btn_options"));
    EXPECT_EQ(fake::utf8(*options->hint), shown(c.btn_options_hint, "btn_options.hint") + "E:\\Y");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RibbonTexts,
    ::testing::Values(
        TextsCase{"all_served", u"Abgleich", u"Ein oder aus", u"Ordner", u"Ordner: "},
        TextsCase{"all_null", Null{}, Null{}, Null{}, Null{}},
        TextsCase{"all_empty", Empty{}, Empty{}, Empty{}, Empty{}},
        TextsCase{"captions_served_hints_null", u"Abgleich", Null{}, u"Ordner", Null{}},
        TextsCase{"hints_served_captions_empty", Empty{}, u"Ein oder aus", Empty{}, u"Ordner: "},
        TextsCase{"a_single_blank_is_a_text", u" ", u" ", u" ", u" "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge_test
