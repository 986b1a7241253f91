// The hidden polling window through the headless backend: what it is, the
// messages it handles, its timer, and what its shows change.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using platform::headless::deliver_message;
using platform::headless::deliver_tick;
using platform::headless::state;

class PollingWindow : public BridgeTest {
protected:
    // Loaded, over the standard model, with GUID.fenwa naming g1: any poll
    // shows itself as select_many([11], 2).
    void SetUp() override {
        BridgeTest::SetUp();
        load_plugin_with_exchange_folder();
        open_standard_model();
        put_text("GUID.fenwa", g1);
        fake.log.clear();
    }
    int polls() const { return fake.count("select_many"); }
};

TEST_F(PollingWindow, IsAToolWindowOwnedByTheViewersMainWindow) {
    ASSERT_EQ(platform::headless::windows().size(), 1u);
    const platform::headless::WindowState& s = state(window());
    EXPECT_EQ(s.spec.class_name, u"Tfrm_fenwa");
    EXPECT_EQ(s.spec.caption, u"frm_fenwa");
    EXPECT_EQ(s.caption, u"frm_fenwa");
    EXPECT_EQ(s.spec.owner, main_window);
    EXPECT_EQ(s.spec.client_width, 264);
    EXPECT_EQ(s.spec.client_height, 222);
    EXPECT_FALSE(s.timer_enabled);
    EXPECT_EQ(frm_fenwa->plugin, &bridge());
    EXPECT_EQ(frm_fenwa->viewer_handle, fake::FakeViewer::handle);
}

TEST_F(PollingWindow, Message1025PollsAndIsHandledWhileOff) {
    EXPECT_TRUE(deliver_message(window(), 1025));
    EXPECT_EQ(polls(), 1);
    EXPECT_FALSE(bridge().exchange.active());
}

TEST_F(PollingWindow, Message1025PollsWhileARequestedLoadIsPending) {
    fake.load_report = fake::LoadReport::never;
    click_toggle();
    put_text("File.fenwa", other);
    deliver_tick(window());
    ASSERT_TRUE(bridge().exchange.loading_own_model());
    ASSERT_FALSE(timer_on());

    put_text("File.fenwa", house);
    put_text("GUID.fenwa", g2);
    fake.log.clear();
    EXPECT_TRUE(deliver_message(window(), 1025));

    // House is what the viewer has open: no load, and GUID.fenwa is read.
    EXPECT_EQ(bridge().exchange.model_path(), house);
    EXPECT_EQ(fake.calls_to({"load_ifc", "select_many"}), Log{"select_many([12], 2)"});
}

class OtherMessages : public PollingWindow, public ::testing::WithParamInterface<unsigned> {};

TEST_P(OtherMessages, GoToDefaultProcessing) {
    EXPECT_FALSE(deliver_message(window(), GetParam()));
    EXPECT_TRUE(fake.log.empty());
}

// WM_NULL, WM_TIMER, WM_USER, WM_USER + 2, and 1025 in the high word.
INSTANTIATE_TEST_SUITE_P(Numbers, OtherMessages, ::testing::Values(0u, 0x0113u, 1024u, 1026u, 0x10401u));

TEST_F(PollingWindow, TickPollsOnlyWhileTheTimerIsEnabled) {
    deliver_tick(window());
    EXPECT_EQ(polls(), 0) << "timer off while the exchange is off";

    click_toggle();
    ASSERT_TRUE(timer_on());
    EXPECT_EQ(state(window()).timer_interval, 1000u);
    EXPECT_EQ(Tfrm_fenwa::TTimer::interval, 1000u);
    put_text("GUID.fenwa", g2);
    fake.log.clear();
    deliver_tick(window());
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([12], 2)"});

    click_toggle();
    put_text("GUID.fenwa", g3);
    fake.log.clear();
    deliver_tick(window());   // left in the queue when the timer stopped
    EXPECT_TRUE(fake.log.empty());
}

// The first-show flag lives as long as the process and nothing resets it, so
// only this test shows a window; a repeat in the same process is skipped.
TEST_F(PollingWindow, FirstShowPlacesAndNamesTheWindowOnceInTheProcess) {
    static bool shown_in_this_process = false;
    if (shown_in_this_process) GTEST_SKIP() << "the first show already happened in this process";
    shown_in_this_process = true;

    fake.view_rect = {100, 50, 900, 650};
    fake.gui_color = 0x00112233;
    platform::headless::show(window());
    {
        SCOPED_TRACE("first show");
        const platform::headless::WindowState& s = state(window());
        EXPECT_EQ(s.left, 140);
        EXPECT_EQ(s.top, 90);
        EXPECT_EQ(s.caption, u"Options");
        EXPECT_EQ(s.color, 0x00112233u);
        EXPECT_EQ(fake.log, (Log{"get_view_rect()", "get_text(btn_options)", "get_gui_color(1)"}));
    }

    fake.view_rect = {300, 300, 900, 900};
    fake.gui_color = 0x00445566;
    fake.texts["btn_options"] = u"Changed";
    fake.log.clear();
    platform::headless::show(window());
    {
        SCOPED_TRACE("later show");
        const platform::headless::WindowState& s = state(window());
        EXPECT_EQ(s.left, 140);
        EXPECT_EQ(s.top, 90);
        EXPECT_EQ(s.caption, u"Options");
        EXPECT_EQ(s.color, 0x00445566u);
        EXPECT_EQ(fake.log, Log{"get_gui_color(1)"});
    }

    // The viewer unloads the plug-in and loads it again; the DLL stays.
    ::on_plugin_unload();
    load_plugin();
    fake.gui_color = 0x00778899;
    fake.log.clear();
    platform::headless::show(window());
    {
        SCOPED_TRACE("first show of a second window");
        const platform::headless::WindowState& s = state(window());
        EXPECT_EQ(s.left, 0);
        EXPECT_EQ(s.top, 0);
        EXPECT_EQ(s.caption, u"frm_fenwa");
        EXPECT_EQ(s.color, 0x00778899u);
        EXPECT_EQ(fake.log, Log{"get_gui_color(1)"});
    }
}

// The system refuses the polling window. The plug-in loads all the same, but
// with no timer and no message 1025 nothing the external application writes
// would ever be read: the toggle does not switch the exchange on, while the
// folder can still be chosen.
class RefusedWindow : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        platform::headless::refuse_windows(true);
        load_plugin_with_exchange_folder();
        open_standard_model();
        put_text("GUID.fenwa", g1);
        fake.log.clear();
    }
};

TEST_F(RefusedWindow, LoadBuildsTheRibbonAndKnowsTheWindowIsMissing) {
    EXPECT_TRUE(platform::headless::windows().empty());
    ASSERT_NE(frm_fenwa, nullptr);
    EXPECT_FALSE(frm_fenwa->has_window());
    ASSERT_EQ(fake.buttons.size(), 2u);
    EXPECT_EQ(fake.button(bridge().btn_on_id)->caption, u"Exchange");
    EXPECT_EQ(fake.button(bridge().btn_options_id)->hint, u"Exchange folder: " + exchange_dir());
}

TEST_F(RefusedWindow, ToggleSwitchesNothingOnAndNothingIsReadOrWritten) {
    click_toggle();
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
    EXPECT_FALSE(frm_fenwa->timer.enabled());
    // The button stays up, also where the viewer shows it pressed on a click.
    EXPECT_EQ(fake.log, (Log{"clicked_button()", "set_button_down(21, 0)"}));

    fake.user_selects({id2});
    fake.open_model(other);
    EXPECT_EQ(fake.calls_to({"select_many", "load_ifc"}), Log{});
    EXPECT_EQ(text_of("GUID.fenwa"), g1) << "the viewer's events write nothing";
    EXPECT_EQ(text_of("File.fenwa"), std::nullopt);
}

TEST_F(RefusedWindow, FolderCanStillBeChosenAndIsSaved) {
    platform::headless::answer_folder_dialog(u"D:\\Exchange");
    click_options();
    EXPECT_EQ(bridge().exchange_dir, u"D:\\Exchange");
    EXPECT_EQ(file_bytes(cfg_file()), little_endian(u"D:\\Exchange"));
}

TEST_F(RefusedWindow, AWindowMadeAtTheNextLoadBringsTheExchangeBack) {
    ::on_plugin_unload();
    platform::headless::refuse_windows(false);
    load_plugin();
    ASSERT_TRUE(frm_fenwa->has_window());
    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
}

}  // namespace
}  // namespace bridge_test
