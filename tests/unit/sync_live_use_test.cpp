// The exchange in live use: a load the viewer refuses, a selection report
// that comes late, a poll run by the viewer's message loop inside the
// plug-in's own calls, an unload with the library kept, no exchange folder,
// a plug-in loaded while a model is open, and the object destroyed while its
// polling window still exists. Nothing of it may stop the exchange, undo a
// newer choice or leave code behind that the viewer could still call.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;

const std::u16string missing = u"C:\\Models\\Missing.ifc";
const std::u16string third = u"C:\\Models\\Third.ifc";

class LiveUse : public BridgeTest {
protected:
    // On, with the standard model open and nothing waiting in the folder.
    void switch_on() {
        switch_on_over_standard_model();
        fake.log.clear();
    }
    void tick() { platform::headless::deliver_tick(window()); }
    void message_1025() { EXPECT_TRUE(platform::headless::deliver_message(window(), 1025)); }
};

// --- a load the viewer refuses ------------------------------------------------------

struct RefusedLoad {
    const char* name;
    bool by_toggle;   // else by a timer poll while on
};

std::ostream& operator<<(std::ostream& out, const RefusedLoad& c) {
    return out << c.name;
}

class RefusedLoads : public LiveUse, public ::testing::WithParamInterface<RefusedLoad> {};

TEST_P(RefusedLoads, LeaveTheExchangeAsIfNoLoadHadBeenAskedFor) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    fake.load_result = false;
    put_text("File.fenwa", missing);
    put_text("GUID.fenwa", g2);
    if (GetParam().by_toggle) {
        click_toggle();
    } else {
        click_toggle();   // File.fenwa refused here already; ask again with a new path
        put_text("File.fenwa", missing + u"x");
        fake.log.clear();
        tick();
    }

    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.count("load_ifc"), 1);
    EXPECT_EQ(fake.loaded_path, house);
    // The same poll goes on to GUID.fenwa, as when no load is asked for.
    EXPECT_EQ(fake.selection, Ids{id2});

    // The refused path stays the guard: it is not asked for at every poll.
    fake.log.clear();
    for (int i = 0; i < 3; ++i) tick();
    message_1025();
    EXPECT_EQ(fake.count("load_ifc"), 0);

    // The user's next model is published: it is not taken for the request.
    fake.open_model(third);
    EXPECT_EQ(text_of("File.fenwa"), third);
    EXPECT_EQ(bridge().exchange.model_path(), third);

    // And a model the viewer can open is loaded as usual.
    fake.load_result = true;
    put_text("File.fenwa", other);
    tick();
    EXPECT_EQ(fake.loaded_path, other);
    EXPECT_TRUE(timer_on());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLoads,
                         ::testing::Values(RefusedLoad{"switching_on", true}, RefusedLoad{"timer_poll", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveUse, LoadRefusedWhileOffLeavesTheFlagClear) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    fake.load_result = false;
    put_text("File.fenwa", missing);

    message_1025();

    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_FALSE(timer_on());
}

// --- the viewer's report of an applied list comes late -------------------------------

TEST_F(LiveUse, LateEchoDoesNotOverwriteANewerListWhichTheNextPollApplies) {
    switch_on();
    put_text("GUID.fenwa", g1);
    tick();
    ASSERT_EQ(fake.selection, Ids{id1});
    ASSERT_EQ(text_of("Properties.fenwa"), u"Name = first");

    put_text("GUID.fenwa", g2 + u"\r\n" + g3);   // the external application moves on
    fake.raise("on_selection_change");             // the viewer reports the selection of g1 only now

    EXPECT_EQ(text_of("GUID.fenwa"), g2 + u"\r\n" + g3);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
    tick();
    EXPECT_EQ(fake.selection, (Ids{id2, id3}));
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
}

// With nothing newer waiting the report is published: the external
// application learns which of its GUIDs the viewer found.
TEST_F(LiveUse, EchoWithNothingNewerWaitingIsPublished) {
    switch_on();
    const std::u16string asked = g1 + u"\nNOSUCHGUID000000000000\n" + g3;
    put_text("GUID.fenwa", asked);
    tick();
    ASSERT_EQ(fake.selection, (Ids{id1, unknown_id, id3}));
    fake.selection = {id1, id3};   // the viewer selects only the objects it knows

    fake.raise("on_selection_change");

    EXPECT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g3);
    EXPECT_EQ(bridge().exchange.guid_list(), g1 + u"\n" + g3);
    tick();
    EXPECT_EQ(fake.count("select_many"), 1) << "the published echo is not taken in again";
}

TEST_F(LiveUse, EchoRaisedInsideSelectManyIsPublished) {
    switch_on();
    fake.selection_event_inside_calls = true;
    put("GUID.fenwa", mark + little_endian(g2 + u"\r\n" + g1 + u"\r\n"));
    tick();
    EXPECT_EQ(text_of("GUID.fenwa"), g2 + u"\n" + g1);
}

// A selection of other objects is the user's own: it is published even when
// the external application wrote meanwhile.
TEST_F(LiveUse, UserSelectionOfOtherObjectsIsPublishedAsBefore) {
    switch_on();
    put_text("GUID.fenwa", g1);
    tick();
    put_text("GUID.fenwa", g2);
    fake.user_selects({id3});
    EXPECT_EQ(text_of("GUID.fenwa"), g3);
    EXPECT_EQ(bridge().exchange.guid_list(), g3);
}

// --- a write whose bytes the system refuses only at the close ---------------------------

// Each open for writing of the file GUID.fenwa is written in before it takes
// GUID.fenwa's place, with the file's bytes before the open truncated it: a
// refused close leaves them, as the system keeps the old content when it
// refuses the new one.
std::map<std::FILE*, std::pair<std::filesystem::path, std::optional<Bytes>>> guid_files_written;

std::FILE* open_noting_guid_writes(const std::u16string& path, const char* mode) {
    const bool guid_write = std::strchr(mode, 'w') && path.ends_with(u"\\GUID.fenwa.tmp");
    const std::filesystem::path native = platform::headless::native_path(path);
    const std::optional<Bytes> before = guid_write ? BridgeTest::file_bytes(native) : std::nullopt;
    std::FILE* file = platform::native_file_api().open(path, mode);
    if (file && guid_write) guid_files_written[file] = {native, before};
    return file;
}

int close_failing_guid_writes(std::FILE* file) {
    const auto written = guid_files_written.find(file);
    const int result = std::fclose(file);
    if (written == guid_files_written.end()) return result;
    const auto [path, before] = written->second;
    guid_files_written.erase(written);
    if (before) BridgeTest::put_file(path, *before);
    return EOF;
}

TEST_F(LiveUse, GuidWriteThatFailsAtTheCloseCountsAsFailedAndIsWrittenAgain) {
    switch_on();
    put_text("GUID.fenwa", g1);
    tick();
    ASSERT_EQ(fake.selection, Ids{id1});
    guid_files_written.clear();
    platform::file_api().open = open_noting_guid_writes;
    platform::file_api().close = close_failing_guid_writes;

    fake.user_selects({id2});
    ASSERT_EQ(text_of("GUID.fenwa"), g1) << "the failed write left the old list";
    fake.log.clear();
    tick();
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{}) << "the old list must not undo the user's selection";

    platform::file_api() = platform::native_file_api();
    tick();
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
    EXPECT_EQ(fake.selection, Ids{id2});
}

// --- polls run by the viewer's message loop inside the plug-in's own calls -----------

TEST_F(LiveUse, PollInsideTheOwnLoadFollowsTheNewerPathOnceTheLoadIsReported) {
    switch_on();
    fake.load_report = fake::LoadReport::inside_call;
    put_text("File.fenwa", other);
    int polls_inside = 0;
    fake.message_loop_inside_calls = [&] {
        if (fake.pending_load || polls_inside > 0 || fake.count("load_ifc") != 1) return;
        ++polls_inside;
        put_text("File.fenwa", third);   // the external application asks for another model
        message_1025();
    };

    tick();

    // The first load is reported and handled, then the message's poll
    // follows the newer path.
    EXPECT_EQ(polls_inside, 1);
    EXPECT_EQ(fake.calls_to({"load_ifc"}), (Log{"load_ifc(C:\\Models\\Other.ifc)", "load_ifc(C:\\Models\\Third.ifc)"}));
    EXPECT_EQ(fake.loaded_path, third);
    EXPECT_EQ(text_of("File.fenwa"), third) << "neither requested load is published over the newer path";
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());

    tick();
    EXPECT_EQ(fake.count("load_ifc"), 2);
}

TEST_F(LiveUse, PollInsideTheOwnSelectManyTakesTheNewerListOnceTheApplyIsDone) {
    switch_on();
    put_text("GUID.fenwa", g1);
    bool polled_inside = false;
    fake.message_loop_inside_calls = [&] {
        if (polled_inside) return;
        polled_inside = true;
        put_text("GUID.fenwa", g3);
        message_1025();
    };

    tick();
    EXPECT_TRUE(polled_inside);
    EXPECT_EQ(fake.calls_to({"select_many"}), (Log{"select_many([11], 2)", "select_many([13], 2)"}));
    EXPECT_EQ(bridge().exchange.guid_list(), g3);
    EXPECT_EQ(fake.selection, Ids{id3});
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
}

// --- unload with the library kept -----------------------------------------------------

TEST_F(LiveUse, UnloadEndsTheExchangeAndALoadAgainStartsSwitchedOff) {
    switch_on();
    put_text("GUID.fenwa", g1);
    tick();
    ASSERT_EQ(bridge().exchange.guid_list(), g1);

    ::on_plugin_unload();
    EXPECT_EQ(frm_fenwa, nullptr);
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_EQ(bridge().exchange.model_path(), u"");
    EXPECT_EQ(bridge().exchange.guid_list(), u"");

    // The viewer loads the plug-in again into the same process.
    fake.buttons.clear();
    load_plugin();
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
    EXPECT_FALSE(timer_on());
    put_text("GUID.fenwa", g1);
    fake.user_selects({id2});
    EXPECT_EQ(text_of("GUID.fenwa"), g1) << "nothing is published while off";

    click_toggle();
    EXPECT_TRUE(bridge().exchange.active()) << "the first click switches the exchange on";
    EXPECT_TRUE(fake.button(bridge().btn_on_id)->down);
    EXPECT_EQ(fake.selection, Ids{id1});
}

// --- no exchange folder chosen ----------------------------------------------------------

std::set<std::u16string> opened_paths;

std::FILE* recording_open(const std::u16string& path, const char* mode) {
    opened_paths.insert(path);
    return platform::native_file_api().open(path, mode);
}

TEST_F(LiveUse, WithoutExchangeFolderNoFileIsReadOrWrittenAndTheToggleStillWorks) {
    load_plugin();
    ASSERT_EQ(bridge().exchange_dir, u"");
    open_standard_model();
    opened_paths.clear();
    platform::file_api().open = recording_open;

    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
    EXPECT_TRUE(fake.button(bridge().btn_on_id)->down);
    fake.user_selects({id1, id2});
    fake.open_model(other);
    tick();
    message_1025();
    EXPECT_EQ(opened_paths, std::set<std::u16string>{}) << "no exchange file, not even in the drive's root";
    EXPECT_EQ(fake.count("get_property_sets"), 0);

    click_toggle();
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(timer_on());

    // A folder chosen while on takes effect at the next poll.
    platform::file_api() = platform::native_file_api();
    click_toggle();
    put_text("GUID.fenwa", g3);
    platform::headless::answer_folder_dialog(exchange_dir());
    click_options();
    tick();
    EXPECT_EQ(fake.selection, Ids{id3});
}

// --- loaded while a model is open --------------------------------------------------------

TEST_F(LiveUse, LoadedWithAModelOpenAnIncomingListReplacesTheSelection) {
    fake.add_object(id1, g1);
    fake.add_object(id2, g2);
    fake.loaded_path = house;   // open before the plug-in came: no model-loaded event
    fake.selection = {id2};
    load_plugin_with_exchange_folder();
    put_text("GUID.fenwa", g1);
    fake.log.clear();

    click_toggle();

    EXPECT_EQ(fake.calls_to({"get_all_objects_id", "get_selected_id", "select", "select_many"}),
              (Log{"get_all_objects_id()", "get_selected_id()", "select(9002, 0)", "select_many([11], 2)"}));
    EXPECT_EQ(fake.selection, Ids{id1});

    // Known from then on: the next list asks for them no more.
    put_text("GUID.fenwa", g2);
    fake.log.clear();
    tick();
    EXPECT_EQ(fake.count("get_selected_id"), 0);
    EXPECT_EQ(fake.selection, Ids{id2});
}

// --- the object destroyed while its window exists -------------------------------------------

TEST_F(LiveUse, DestroyingThePluginTakesItsPollingWindowAndTimerWithIt) {
    switch_on();
    ASSERT_TRUE(timer_on());
    ASSERT_EQ(platform::headless::windows().size(), 1u);

    delete plugin;   // the library freed without on_plugin_unload
    plugin = nullptr;

    EXPECT_EQ(frm_fenwa, nullptr);
    EXPECT_TRUE(platform::headless::windows().empty());
}

}  // namespace
}  // namespace bridge_test
