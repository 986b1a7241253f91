// The bridge plug-in through the DLL's exports: the ribbon built at load, the
// exchange folder restored from main.cfg and chosen with the options button,
// the toggle, the plug-in description and colour changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using platform::headless::folder_dialog_calls;
using Log = std::vector<std::string>;

// The two texts of one button are fetched as arguments of one call, in an
// order the compiler chooses: sort each run of get_text entries.
Log with_text_runs_sorted(Log log) {
    // Each pass finds the next run of consecutive get_text entries and sorts only that run, so
    // entries outside runs keep their order. When no run is left, find_if and find_if_not both
    // return end, the empty sort does nothing, and the loop stops.
    for (auto begin = log.begin(); begin != log.end();) {
        auto is_text = [](const std::string& entry) { return entry.starts_with("get_text("); };
        begin = std::find_if(begin, log.end(), is_text);
        auto end = std::find_if_not(begin, log.end(), is_text);
        std::sort(begin, end);
        begin = end;
    }
    return log;
}

// Uses BridgeTest's fake viewer, scratch folders and helpers unchanged.
class PluginRibbon : public BridgeTest {};

// The order is fixed: register the six callbacks, ask for touch mode and language, load texts,
// create the group, then for each button create it, fetch its two texts, set the texts, and set
// the large and small images. The group id 7 and button ids 21 and 22 are what the fake viewer
// hands out.
TEST_F(PluginRibbon, LoadRegistersCallbacksLoadsTextsAndBuildsTheRibbonInOrder) {
    load_plugin();

    // The options hint is the language's hint text followed by the exchange folder. No folder is
    // known at load, so it ends in "Exchange folder: ".
    const Log expected = {
        "on_measure_change(callback)", "on_model_load(callback)", "on_selection_change(callback)",
        "on_draw(callback)", "on_context_menu(callback)", "on_tab_change(callback)",
        "is_touch_mode()", "get_language()", "load_texts(C:\\V\\plugins\\fenwa_data\\lang.en)",
        "create_group(0, Fenwa)",
        "create_button(7)",
        "get_text(btn_on)", "get_text(btn_on.hint)",
        "set_button_text(21, Exchange, Switch the exchange with Fenwa on or off)",
        "set_button_image(21, C:\\V\\plugins\\fenwa_data\\btn_on.png)",
        "set_button_small_image(21, C:\\V\\plugins\\fenwa_data\\btn_on_small.png)",
        "create_button(7)",
        "get_text(btn_options)", "get_text(btn_options.hint)",
        "set_button_text(22, Options, Exchange folder: )",
        "set_button_image(22, C:\\V\\plugins\\fenwa_data\\btn_options.png)",
        "set_button_small_image(22, C:\\V\\plugins\\fenwa_data\\btn_options_small.png)",
    };
    // Sorting the text runs keeps the comparison independent of which get_text argument the
    // compiler evaluates first.
    EXPECT_EQ(with_text_runs_sorted(fake.log), expected);

    EXPECT_EQ(bridge().group_id, 7);
    EXPECT_EQ(bridge().btn_on_id, 21);
    EXPECT_EQ(bridge().btn_options_id, 22);
    ASSERT_EQ(fake.buttons.size(), 2u);
    // Both buttons belong to group 7 and report clicks through dll::button_click, which asks the
    // viewer which button was clicked.
    for (const fake::Button& button : fake.buttons) {
        EXPECT_EQ(button.group, 7);
        EXPECT_EQ(button.callback, &dll::button_click) << "button " << button.id;
        EXPECT_FALSE(button.down) << "the exchange starts switched off";
    }
    // The polling window comes last: hidden, timer off, exchange off.
    ASSERT_NE(frm_fenwa, nullptr);
    EXPECT_EQ(platform::headless::windows().size(), 1u);
    // The timer stays off until the toggle switches the exchange on, so nothing is polled after a
    // plain load.
    EXPECT_FALSE(timer_on());
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(bridge().exchange_dir.empty());
}

// With no language texts, get_text gives nothing and the built-in English captions and hints are
// used. They differ from the fake language's "Exchange" and "Options", so the test can tell which
// source was used.
TEST_F(PluginRibbon, MissingTextsReachTheViewerAsTheBuiltInEnglish) {
    fake.texts.clear();
    load_plugin();
    EXPECT_EQ(fake.calls_to({"set_button_text"}),
              (Log{"set_button_text(21, Sync with Fenwa, Switch the exchange of model and selection with Fenwa on or off)",
                   "set_button_text(22, Exchange folder, Folder shared with Fenwa: )"}));
}

// --- main.cfg restored at load ----------------------------------------------------

struct CfgCase {
    // The row's test name.
    const char* name;
    // The raw bytes written as main.cfg before the load.
    std::optional<Bytes> file;   // nullopt: there is no main.cfg
    // The exchange folder expected after the load; empty means none restored.
    std::u16string exchange_dir;
};

std::ostream& operator<<(std::ostream& out, const CfgCase& c) {
    return out << c.name;
}

// Parameterized over CfgCase rows, on top of the BridgeTest fixture.
class MainCfgRestore : public BridgeTest, public ::testing::WithParamInterface<CfgCase> {};

// main.cfg is written before the load only when the row has a file. The options text is set once
// when the button is built, with an empty folder, and once more only when a non-empty folder is
// restored.
TEST_P(MainCfgRestore, TakesTheFolderAndShowsItInTheHint) {
    const CfgCase& c = GetParam();
    if (c.file) {
        std::filesystem::create_directories(cfg_file().parent_path());
        put_file(cfg_file(), *c.file);
    }
    load_plugin();

    EXPECT_EQ(bridge().exchange_dir, c.exchange_dir);
    Log expected_options_texts = {"set_button_text(22, Options, Exchange folder: )"};
    if (!c.exchange_dir.empty())
        expected_options_texts.push_back("set_button_text(22, Options, Exchange folder: " + fake::utf8(c.exchange_dir) + ")");
    Log options_texts;
    for (const std::string& entry : fake.calls_to({"set_button_text"}))
        if (entry.starts_with("set_button_text(22,")) options_texts.push_back(entry);
    EXPECT_EQ(options_texts, expected_options_texts);
    // Both sides are nullopt when there was no file, so reading must not create main.cfg either.
    EXPECT_EQ(file_bytes(cfg_file()), c.file) << "reading main.cfg must not change it";
}

// Rows: the file is read as UTF-16LE. One leading little-endian mark is dropped, while a
// big-endian mark or a second mark stays as a character. Blanks and control characters are trimmed
// at both ends but kept inside. A zero unit ends the text, and an odd last byte is ignored. A file
// with no folder left restores nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainCfgRestore,
    ::testing::Values(
        CfgCase{"missing", std::nullopt, u""},
        CfgCase{"empty", Bytes{}, u""},
        CfgCase{"plain_path", little_endian(u"D:\\Fenwa\\Exchange"), u"D:\\Fenwa\\Exchange"},
        // An editor saves it with a mark and a final line end: both go.
        CfgCase{"mark_is_dropped", mark + little_endian(u"D:\\X"), u"D:\\X"},
        CfgCase{"line_break_is_dropped", little_endian(u"D:\\X\r\n"), u"D:\\X"},
        CfgCase{"mark_and_line_break_as_an_editor_saves_it", mark + little_endian(u"D:\\Fenwa\\Exchange\r\n"),
                u"D:\\Fenwa\\Exchange"},
        CfgCase{"blanks_and_controls_around_are_dropped", little_endian(u" \t D:\\X \n\n"), u"D:\\X"},
        CfgCase{"blanks_inside_stay", little_endian(u"D:\\My Exchange\\A B"), u"D:\\My Exchange\\A B"},
        CfgCase{"mark_alone", mark, u""},
        CfgCase{"big_endian_mark_is_no_mark", Bytes{0xFE, 0xFF} + little_endian(u"D:\\X"), u"\uFFFED:\\X"},
        CfgCase{"second_mark_stays", mark + mark + little_endian(u"D:\\X"), u"\uFEFFD:\\X"},
        CfgCase{"zero_unit_ends_it", little_endian(u"D:\\X") + Bytes{0, 0} + little_endian(u"junk"), u"D:\\X"},
        CfgCase{"odd_last_byte_dropped", little_endian(u"D:\\X") + Bytes{0x41}, u"D:\\X"},
        CfgCase{"non_ascii_folder", little_endian(u"D:\\Échange Ω"), u"D:\\Échange Ω"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the options hint -------------------------------------------------------------

struct HintCase {
    // nullopt erases the language's hint, so the built-in English one must be used.
    const char* name;
    // The options hint after a load with main.cfg naming D:\X.
    std::optional<std::u16string> hint_text;   // nullopt: the language has no text
    // The options hint after the folder dialog answers E:\Y.
    std::u16string restored_hint;              // with main.cfg naming D:\X
    std::u16string chosen_hint;                // after choosing E:\Y
};

std::ostream& operator<<(std::ostream& out, const HintCase& c) {
    return out << c.name;
}

class OptionsHint : public BridgeTest, public ::testing::WithParamInterface<HintCase> {};

// The hint is the language text with the folder appended and no separator added. "Folder" plus
// D:\X gives "FolderD:\X". The caption stays "Options" through both the restore and the choice.
TEST_P(OptionsHint, IsTheLanguageTextGluedToTheFolder) {
    const HintCase& c = GetParam();
    if (c.hint_text)
        fake.texts["btn_options.hint"] = *c.hint_text;
    else
        fake.texts.erase("btn_options.hint");
    std::filesystem::create_directories(cfg_file().parent_path());
    put_file(cfg_file(), little_endian(u"D:\\X"));

    load_plugin();
    const fake::Button* options = fake.button(bridge().btn_options_id);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->caption, u"Options");
    EXPECT_EQ(options->hint, c.restored_hint);

    // The headless dialog's answer is set before the click, so choosing the folder reads E:\Y.
    platform::headless::answer_folder_dialog(u"E:\\Y");
    click_options();
    EXPECT_EQ(options->caption, u"Options");
    EXPECT_EQ(options->hint, c.chosen_hint);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsHint,
    ::testing::Values(HintCase{"ends_in_colon_and_blank", u"Exchange folder: ", u"Exchange folder: D:\\X",
                               u"Exchange folder: E:\\Y"},
                      HintCase{"ends_in_a_letter", u"Folder", u"FolderD:\\X", u"FolderE:\\Y"},
                      HintCase{"no_text_gives_the_english_one", std::nullopt, u"Folder shared with Fenwa: D:\\X",
                               u"Folder shared with Fenwa: E:\\Y"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the toggle -----------------------------------------------------------------

TEST_F(PluginRibbon, TwoToggleClicksSwitchOnAndPollThenSwitchOffAndReadNothing) {
    // Starts with an exchange folder and the standard model open, and GUID.fenwa naming g1.
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("GUID.fenwa", g1);

    // A load asked for whose model-loaded event never came, and guards that
    // hold texts the files do not; then the files as the test left them.
    auto make_state_stale = [this] {
        const std::optional<Bytes> model_file = bytes_of("File.fenwa");
        fake.load_report = fake::LoadReport::never;
        put_text("File.fenwa", u"C:\\Models\\Stale.ifc");
        platform::headless::deliver_message(window(), poll_message);
        ASSERT_EQ(fake.count("load_ifc"), 1);
        fake.log.clear();
        std::filesystem::remove(exchange_folder() / "File.fenwa");
        if (model_file)
            put("File.fenwa", *model_file);
        std::u16string stale_path = u"stale path", stale_list = u"stale list";
        bridge().exchange.model_file.take_for_publish(stale_path);
        bridge().exchange.guid_file.take_for_publish(stale_list);
    };
    // Stale state before switching on.
    make_state_stale();
    fake.log.clear();
    click_toggle();

    // Switching on clears the pending load. It empties the model guard and takes no path, because
    // File.fenwa is absent. It empties the GUID guard, so GUID.fenwa is read at once and its g1
    // selected through the viewer calls listed below.
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(fake.button(21)->down);
    EXPECT_TRUE(timer_on());
    // Polling uses a 1000-unit timer interval once the exchange is on.
    EXPECT_EQ(platform::headless::state(window()).timer_interval, 1000u);
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_EQ(bridge().exchange.model_path(), u"") << "no File.fenwa: nothing accepted";
    EXPECT_EQ(bridge().exchange.guid_list(), g1) << "the guard was emptied, so GUID.fenwa was taken";
    EXPECT_EQ(fake.calls_to({"clicked_button", "set_button_down", "calculate_object_id", "select", "select_many"}),
              (Log{"clicked_button()", "set_button_down(21, 1)", "calculate_object_id(" + fake::utf8(g1) + ")",
                   "select(9002, 0)", "select_many([11], 2)"}));

    // Whatever the files say now must not be read when switching off.
    put_text("File.fenwa", other);
    put_text("GUID.fenwa", g2);
    // The files now differ from the guards again, so any read while switching off would show up in
    // the log.
    make_state_stale();
    fake.log.clear();
    click_toggle();

    // Switching off only clears both accepted values and the pending load. The log holds just the
    // click query and the button going up: no file is read and no selection is made.
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(21)->down);
    EXPECT_FALSE(timer_on());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_EQ(bridge().exchange.model_path(), u"");
    EXPECT_EQ(bridge().exchange.guid_list(), u"");
    EXPECT_EQ(fake.log, (Log{"clicked_button()", "set_button_down(21, 0)"}));
}

// With no exchange folder chosen, switching on still starts the timer, but there is no file to
// read, so no model load and no selection follow.
TEST_F(PluginRibbon, SwitchingOnWithoutAnExchangeFolderIsAllowed) {
    load_plugin();
    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.count("load_ifc"), 0);
    EXPECT_EQ(fake.count("select_many"), 0);
}

// Parameterized over button ids that are neither the toggle nor the options button.
class UnknownClick : public BridgeTest, public ::testing::WithParamInterface<int> {};

// A folder and a dialog answer are ready, so a click wrongly taken for the toggle or the options
// button would show as a switch, a changed folder or a dialog call. Only the clicked_button query
// may happen.
TEST_P(UnknownClick, IsIgnored) {
    load_plugin_with_exchange_folder();
    put_text("GUID.fenwa", g1);
    platform::headless::answer_folder_dialog(u"E:\\Y");
    fake.log.clear();

    fake.click(GetParam());

    EXPECT_EQ(fake.log, Log{"clicked_button()"});
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(bridge().exchange_dir, exchange_dir());
    EXPECT_TRUE(folder_dialog_calls().empty());
}

// 0 (no button), the group's id, the id after the last button, a negative id.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownClick, ::testing::Values(0, 7, 23, -21));

// --- the options button ---------------------------------------------------------

TEST_F(PluginRibbon, CancelledFolderDialogChangesNothing) {
    // main.cfg names D:\Old before the load, so the dialog opens with the restored folder.
    std::filesystem::create_directories(cfg_file().parent_path());
    const Bytes cfg = little_endian(u"D:\\Old");
    put_file(cfg_file(), cfg);
    load_plugin();
    // nullopt makes the headless dialog act as cancelled.
    platform::headless::answer_folder_dialog(std::nullopt);
    fake.log.clear();

    click_options();

    ASSERT_EQ(folder_dialog_calls().size(), 1u);
    EXPECT_EQ(folder_dialog_calls()[0].preset, u"D:\\Old");
    // The dialog is owned by the main window the fixture supplies.
    EXPECT_EQ(folder_dialog_calls()[0].owner, main_window);
    EXPECT_EQ(bridge().exchange_dir, u"D:\\Old");
    // After a cancel, no hint update and no write: the log holds only the click query, and
    // main.cfg keeps its bytes.
    EXPECT_EQ(fake.log, Log{"clicked_button()"});
    EXPECT_EQ(file_bytes(cfg_file()), cfg);
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(timer_on());
}

// The per-user folder and its parents do not exist yet. Saving creates them and writes main.cfg as
// bare UTF-16LE, the same form the restore reads.
TEST_F(PluginRibbon, ChosenFolderIsSavedInMainCfgAndChoosingItAgainRewritesIt) {
    load_plugin();
    ASSERT_FALSE(std::filesystem::exists(scratch() / "local")) << "the per-user folder and its parents are missing";
    const std::u16string chosen = u"D:\\Fenwa Ω\\Exchange";
    platform::headless::answer_folder_dialog(chosen);
    fake.log.clear();

    click_options();

    ASSERT_EQ(folder_dialog_calls().size(), 1u);
    // With no folder chosen or restored, the dialog opens with an empty preset.
    EXPECT_EQ(folder_dialog_calls()[0].preset, u"") << "no folder chosen yet";
    EXPECT_EQ(bridge().exchange_dir, chosen);
    const std::string hint_call = "set_button_text(22, Options, Exchange folder: " + fake::utf8(chosen) + ")";
    EXPECT_EQ(fake.calls_to({"set_button_text"}), Log{hint_call});
    EXPECT_EQ(file_bytes(cfg_file()), little_endian(chosen)) << "UTF-16LE, no mark, no terminator";
    EXPECT_FALSE(bridge().exchange.active()) << "choosing a folder does not switch the exchange";
    EXPECT_FALSE(timer_on());

    // Changing the file behind the plug-in's back shows the second choice is rewritten from the
    // chosen value, and the dialog preset comes from memory, not from rereading main.cfg.
    put_file(cfg_file(), little_endian(u"tampered"));
    fake.log.clear();
    click_options();

    ASSERT_EQ(folder_dialog_calls().size(), 2u);
    EXPECT_EQ(folder_dialog_calls()[1].preset, chosen);
    EXPECT_EQ(fake.calls_to({"set_button_text"}), Log{hint_call});
    EXPECT_EQ(file_bytes(cfg_file()), little_endian(chosen));
}

// A new object after unload reads main.cfg again at load, so the folder chosen in the earlier
// session comes back.
TEST_F(PluginRibbon, ChosenFolderIsRestoredWhenThePluginIsLoadedAgain) {
    load_plugin();
    platform::headless::answer_folder_dialog(u"D:\\Exchange");
    click_options();

    ::on_plugin_unload();
    // Replaces the object without going through the entry routine, as a new attach would.
    delete plugin;
    plugin = new Plugin(module);
    load_plugin();

    EXPECT_EQ(bridge().exchange_dir, u"D:\\Exchange");
}

// A file in place of the per-user folder makes its creation fail. The chosen folder is still used
// for the session and shown in the hint, and the file is left as it stands.
TEST_F(PluginRibbon, FolderKeptForTheSessionWhenMainCfgCannotBeSaved) {
    // The per-user folder cannot be created: a file stands where it should go.
    put_file(scratch() / "local", Bytes{'x'});
    load_plugin();
    platform::headless::answer_folder_dialog(u"D:\\Exchange");

    click_options();

    EXPECT_EQ(bridge().exchange_dir, u"D:\\Exchange");
    EXPECT_EQ(fake.button(22)->hint, u"Exchange folder: D:\\Exchange");
    EXPECT_FALSE(std::filesystem::is_directory(scratch() / "local"));
}

// --- description, colours, unload -------------------------------------------------

TEST_F(PluginRibbon, PluginInfoIsTheSameBeforeAndAfterLoad) {
    // Every text field must be a non-null, NUL-terminated string, www included as an empty one.
    // data_dir must point into the object's plugin_dir.
    auto check = [this](const char* when) {
        SCOPED_TRACE(when);
        viewer::PluginInfo info{};
        ::get_plugin_info(&info);
        ASSERT_NE(info.name, nullptr);
        EXPECT_EQ(std::u16string(info.name), u"Fenwa plugin");
        ASSERT_NE(info.producer, nullptr);
        EXPECT_EQ(std::u16string(info.producer), u"Morvik sprl");
        ASSERT_NE(info.www, nullptr) << "an empty text, not a null pointer";
        EXPECT_EQ(std::u16string(info.www), u"");
        ASSERT_NE(info.email, nullptr);
        EXPECT_NE(std::u16string(info.email).find(u'@'), std::u16string::npos);
        ASSERT_NE(info.description, nullptr);
        EXPECT_EQ(std::u16string(info.description), u"Fenwa");
        ASSERT_NE(info.data_dir, nullptr);
        EXPECT_EQ(std::u16string(info.data_dir), plugin_dir);
        EXPECT_EQ(info.data_dir, bridge().plugin_dir.c_str()) << "points into the object's plugin_dir";
    };
    check("before on_plugin_load");
    // The description is built without the viewer, so it can be asked for before on_plugin_load.
    EXPECT_TRUE(fake.log.empty()) << "no viewer call before on_plugin_load";
    load_plugin();
    check("after on_plugin_load");
}

// touch mode is asked for before the colour. The colour is asked for with argument 1, and the
// value is given to the polling window unchanged.
TEST_F(PluginRibbon, ColourChangeRefreshesTouchModeThenTheWindowColour) {
    load_plugin();
    fake.gui_color = 0x00336699;
    fake.touch_mode = true;
    fake.log.clear();

    ::on_gui_colors_change();

    EXPECT_EQ(fake.log, (Log{"is_touch_mode()", "get_gui_color(1)"}));
    EXPECT_EQ(platform::headless::state(window()).color, 0x00336699u);
    EXPECT_TRUE(bridge().touch_mode);
}

// The first unload destroys the polling window and clears frm_fenwa. The buttons stay with the
// viewer.
TEST_F(PluginRibbon, UnloadDestroysTheWindowAndLeavesTheButtons) {
    load_plugin();
    fake.log.clear();

    ::on_plugin_unload();
    EXPECT_EQ(frm_fenwa, nullptr);
    EXPECT_TRUE(platform::headless::windows().empty());
    ::on_plugin_unload();   // a second unload finds no window
    ::on_gui_colors_change();   // no window to colour any more

    // Neither the second unload nor the colour change finds a window. Only the touch-mode query
    // reaches the viewer, and get_gui_color is never asked.
    EXPECT_EQ(fake.log, Log{"is_touch_mode()"});
}

}  // namespace
}  // namespace bridge_test
