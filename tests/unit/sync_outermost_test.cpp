// Only the outermost event works. The viewer may run its message loop inside
// any call of the plug-in into it (a progress display pumps messages), and so
// deliver a timer tick, message 1025, a model load, a selection, the unload
// or another viewer's switching on while an operation of the plug-in waits
// further up the stack; the user may click the toggle there too. Each such event is noted and handled
// once the plug-in's own call has returned: never lost, never half run.
//
// The table crosses every event with every call it can arrive in, with the
// exchange on and off. Each row is checked for what the rule promises, not
// against a recording: inside the call the event makes no viewer call and
// opens no file; afterwards its effect shows; and no viewer call ever names
// an object of a model that is no longer open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "models_and_opens.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;

const std::u16string third = u"C:\\Models\\Third.ifc";


class Outermost : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        note_opens();
        fake.models = {{house, model_of(11, u"House")}, {other, model_of(21, u"Other")}, {third, model_of(31, u"Third")}};
    }

    void start(bool on) {
        load_plugin_with_exchange_folder();
        fake.open_model(house);
        if (on) click_toggle();   // over an empty folder: nothing read
        ASSERT_EQ(bridge().exchange.active(), on);
    }

    void tick() { platform::headless::deliver_tick(window()); }
    void message_1025() { EXPECT_TRUE(platform::headless::deliver_message(window(), poll_message)); }

    // The id the open model gives `guid`.
    viewer::ObjectId id_of(const std::u16string& guid) const {
        for (const fake::Object& object : fake.objects)
            if (object.guid == guid) return object.id;
        return 0;
    }
    // The GUIDs of the viewer's selection, as the plug-in publishes them.
    std::u16string selected_guids() const {
        std::u16string list;
        for (viewer::ObjectId id : fake.selection)
            if (const fake::Object* object = fake.object(id); object && object->guid)
                list += (list.empty() ? u"" : u"\n") + *object->guid;
        return list;
    }
    bool read_after(std::size_t first, const char* name) const {
        const std::string entry = std::string(name) + " rb";
        return std::find(opens.begin() + static_cast<std::ptrdiff_t>(first), opens.end(), entry) != opens.end();
    }
    bool written(const char* name) const {
        return std::find(opens.begin(), opens.end(), std::string(name) + ".tmp wb") != opens.end();
    }
    // The files opened for writing since `first`.
    Log written_after(std::size_t first) const {
        Log names;
        for (std::size_t i = first; i < opens.size(); ++i)
            if (opens[i].ends_with(" wb")) names.push_back(opens[i]);
        return names;
    }
};

// --- the table -------------------------------------------------------------------

// The last four end the session the outer event works for: the toggle,
// another viewer taking the folder over, the unload and a folder chosen with
// the options button (which ends it once the event is done).
enum class Inner { tick, message_1025, user_opens_model, user_selects, unload, toggle, taken_over, folder_chosen };
constexpr int inner_count = 8;
const char* const inner_names[] = {"tick",   "message_1025", "user_opens_model", "user_selects",
                                   "unload", "toggle",       "taken_over",       "folder_chosen"};

// The plug-in's own calls, and the outer event that makes each: a poll of a
// GUID.fenwa naming g1 (File.fenwa naming the open model, or another one for
// load_ifc), or, for get_selected and get_object_info2, the user's selection
// reported while on.
const char* const own_calls[] = {"load_ifc",           "get_loaded_ifc_path", "calculate_object_id", "select",
                                 "select_many",        "get_property_sets",   "get_properties",      "apply_select_rules",
                                 "invalidate",         "get_selected",        "get_object_info2"};

bool is_report_call(const char* call) {
    return std::strcmp(call, "get_selected") == 0 || std::strcmp(call, "get_object_info2") == 0;
}

struct Row {
    Inner inner;
    const char* own_call;
    bool on;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << inner_names[static_cast<int>(row.inner)] << "_inside_" << row.own_call << (row.on ? "_on" : "_off");
}

std::vector<Row> all_rows() {
    std::vector<Row> rows;
    for (int inner = 0; inner < inner_count; ++inner)
        for (const char* call : own_calls)
            for (bool on : {true, false})
                if (on || !is_report_call(call))   // while off a selection calls nothing
                    rows.push_back({static_cast<Inner>(inner), call, on});
    return rows;
}

class EventsInsideOwnCalls : public Outermost, public ::testing::WithParamInterface<Row> {};

TEST_P(EventsInsideOwnCalls, AreNotedThenHandledWholeOnceTheCallHasReturned) {
    const Row& row = GetParam();
    start(row.on);
    const bool report = is_report_call(row.own_call);
    const bool load = std::strcmp(row.own_call, "load_ifc") == 0;
    if (!report) {
        put_text("File.fenwa", load ? other : house);
        put_text("GUID.fenwa", g1);
    }
    const bool was_on = bridge().exchange.active();
    const std::filesystem::path new_folder = scratch() / "chosen";
    std::filesystem::create_directories(new_folder);
    platform::headless::answer_folder_dialog(windows_path(new_folder));

    bool delivered = false;
    std::size_t calls_before = 0, calls_after = 0, opens_after = 0;
    Log calls_inside;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (delivered || call.rfind(std::string(row.own_call) + "(", 0) != 0) return;
        delivered = true;
        if (row.inner == Inner::tick || row.inner == Inner::message_1025)
            put_text("GUID.fenwa", g2);   // the external application asks for another list
        calls_before = fake.log.size();
        const std::size_t opens_before = opens.size();
        switch (row.inner) {
        case Inner::tick: tick(); break;
        case Inner::message_1025: message_1025(); break;
        case Inner::user_opens_model: fake.open_model(third); break;
        case Inner::user_selects: fake.user_selects({id_of(g3)}); break;
        case Inner::unload: ::on_plugin_unload(); break;
        case Inner::toggle: click_toggle(); break;
        case Inner::taken_over:   // another viewer of the user switches on over the same folder
            platform::headless::set_foreign_claims(
                {{platform::folder_identity(exchange_dir()), platform::headless::state(window()).claim.since + 1, 7}});
            platform::headless::deliver_claims_changed(window());
            break;
        case Inner::folder_chosen: click_options(); break;
        }
        calls_inside.assign(fake.log.begin() + static_cast<std::ptrdiff_t>(calls_before), fake.log.end());
        // Only the user's choice of a folder is kept at once, in main.cfg.
        for (std::size_t i = opens_before; i < opens.size(); ++i)
            EXPECT_TRUE(row.inner == Inner::folder_chosen && opens[i] == "main.cfg.tmp wb")
                << "a file was opened inside the call: " << opens[i];
        calls_after = fake.log.size();
        opens_after = opens.size();
    };

    if (report)
        fake.user_selects({id_of(g1)});
    else if (row.on)
        tick();
    else
        message_1025();
    fake.message_loop_inside_every_call = nullptr;

    ASSERT_TRUE(delivered) << "the outer event never called " << row.own_call;
    // Inside the call: noted, nothing done but what the user sees of a click.
    const bool click = row.inner == Inner::toggle || row.inner == Inner::folder_chosen;
    for (const std::string& call : calls_inside)
        EXPECT_TRUE(click && (call == "clicked_button()" || call.rfind("set_button_down(", 0) == 0 ||
                              call.rfind("get_text(", 0) == 0 || call.rfind("set_button_text(", 0) == 0))
            << "called inside: " << call;
    // Never half run: no call names an object of a model that is no longer open.
    EXPECT_EQ(fake.stale_id_calls, Log{});
    for (viewer::ObjectId id : fake.selection)
        EXPECT_NE(fake.object(id), nullptr) << "selected: " << id << ", not an object of the open model";
    if (!row.on && row.inner != Inner::toggle) {
        EXPECT_FALSE(written("File.fenwa")) << "published while off";
        EXPECT_FALSE(written("GUID.fenwa")) << "published while off";
    }

    // Never lost: the event's effect shows now.
    switch (row.inner) {
    case Inner::tick:
    case Inner::message_1025: {
        // A tick polls only while the timer runs: not while off, nor while
        // the viewer loads the model the exchange asked for.
        const bool polls = row.inner == Inner::message_1025 || (row.on && !load);
        EXPECT_EQ(read_after(opens_after, "File.fenwa"), polls) << "the poll after the call";
        if (polls && !report) {   // a selection report overwrites the list, as the user's choice
            EXPECT_EQ(bridge().exchange.guid_list(), g2);
            EXPECT_EQ(fake.selection, Ids{id_of(g2)});
        }
        break;
    }
    case Inner::user_opens_model: {
        // The requested load ends after the user's. While off, the poll the
        // user's load interrupted follows File.fenwa, which names House.
        const bool poll_reloads = !row.on && std::strcmp(row.own_call, "get_loaded_ifc_path") == 0;
        EXPECT_EQ(fake.loaded_path, load ? other : poll_reloads ? house : third);
        if (row.on) {
            EXPECT_EQ(text_of("File.fenwa"), fake.loaded_path) << "the open model is the exchange's";
        }
        // GUID.fenwa goes to the model now open. But while off, a poll that
        // loads a model leaves GUID.fenwa to the next message, and a model
        // opened inside invalidate, the apply's last call, comes after it.
        const bool applied_before = !row.on && std::strcmp(row.own_call, "invalidate") == 0;
        if (!report && !(!row.on && (load || poll_reloads)) && !applied_before) {
            EXPECT_EQ(fake.selection, Ids{id_of(g1)}) << "GUID.fenwa applied to the model now open";
        }
        break;
    }
    case Inner::user_selects:
        if (row.on) {
            EXPECT_EQ(text_of("GUID.fenwa"), selected_guids());
        }
        break;
    case Inner::unload:
        EXPECT_EQ(fake.log.size(), calls_after) << "a viewer call after the unload: " << fake.log.back();
        EXPECT_EQ(opens.size(), opens_after) << "a file opened after the unload: " << opens.back();
        EXPECT_EQ(frm_fenwa, nullptr);
        EXPECT_TRUE(platform::headless::windows().empty());
        EXPECT_FALSE(bridge().exchange.active());
        break;
    case Inner::toggle:
        EXPECT_EQ(bridge().exchange.active(), !was_on);
        EXPECT_EQ(fake.button(bridge().btn_on_id)->down, !was_on);
        EXPECT_EQ(timer_on(), !was_on && !bridge().exchange.loading_own_model());
        EXPECT_EQ(read_after(opens_after, "File.fenwa"), !was_on) << "switched on, it polls after the call";
        if (was_on) {   // the session ended inside the call: its work writes nothing more
            EXPECT_EQ(written_after(opens_after), Log{});
            EXPECT_EQ(fake.count("load_ifc"), load ? 1 : 0) << "a model loaded after the switch-off";
        }
        break;
    case Inner::taken_over:
        EXPECT_FALSE(bridge().exchange.active());
        EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
        EXPECT_FALSE(timer_on());
        if (row.on) {
            EXPECT_EQ(written_after(opens_after), Log{}) << "written after another viewer took the folder";
        }
        break;
    case Inner::folder_chosen:
        // The event in progress is the old folder's, whole; the new folder
        // receives nothing of it, and is the exchange's afterwards.
        EXPECT_EQ(bridge().exchange.folder().path, windows_path(new_folder));
        EXPECT_TRUE(std::filesystem::is_empty(new_folder)) << "the new folder received the old one's work";
        EXPECT_EQ(bridge().exchange.active(), row.on);
        if (!report && !load) {
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g1 + u" in House") << "the old folder's answer";
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EventsInsideOwnCalls, ::testing::ValuesIn(all_rows()), [](const auto& info) {
    std::ostringstream name;
    name << info.param;
    return name.str();
});

// Events noted inside a call are handled in the order they arrived, each
// as it would have been at once: a tick that came before the user switched
// off polls (the exchange was on), one that came after is dropped like a
// tick left in the queue after the timer stopped.
TEST_F(Outermost, ATickNotedBeforeASwitchOffPollsOneNotedAfterItDoesNot) {
    start(true);
    for (const bool tick_first : {true, false}) {
        SCOPED_TRACE(tick_first ? "tick, then switch-off" : "switch-off, then tick");
        if (!bridge().exchange.active()) click_toggle();
        ASSERT_TRUE(bridge().exchange.active());
        put_text("GUID.fenwa", g1);
        tick();
        ASSERT_EQ(fake.selection, Ids{11});
        fake.message_loop_inside_every_call = [&](const std::string& call) {
            if (call.rfind("select_many(", 0) != 0 || !fake.button(bridge().btn_on_id)->down) return;
            put_text("GUID.fenwa", g2);
            if (tick_first) tick();
            click_toggle();   // off
            if (!tick_first) tick();
        };
        put_text("GUID.fenwa", g3);
        const std::size_t opens_before = opens.size();
        tick();
        fake.message_loop_inside_every_call = nullptr;
        EXPECT_FALSE(bridge().exchange.active());
        EXPECT_EQ(fake.selection, tick_first ? Ids{12} : Ids{13});
        EXPECT_EQ(std::count(opens.begin() + static_cast<std::ptrdiff_t>(opens_before), opens.end(), "GUID.fenwa rb"),
                  tick_first ? 2 : 1);
    }
}

// A model opened and then a selection made in it, both inside one call:
// handled in that order once the call returns, the selection is published
// for the new model.
TEST_F(Outermost, AModelOpenedThenASelectionMadeInsideACallArePublishedInThatOrder) {
    start(true);
    put_text("File.fenwa", house);
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (call != "get_loaded_ifc_path()" || fake.loaded_path != house) return;
        fake.open_model(third);
        fake.user_selects({32});
    };
    tick();
    fake.message_loop_inside_every_call = nullptr;
    EXPECT_EQ(text_of("File.fenwa"), third);
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g2 + u" in Third");
}

// The viewer unloads the plug-in while the user picks a folder: the choice
// is kept, and the unload waits for it, window and all.
TEST_F(Outermost, AnUnloadWhileTheFolderDialogIsOpenWaitsForTheChoice) {
    start(true);
    const std::u16string chosen = windows_path(scratch() / "chosen");
    platform::headless::answer_folder_dialog(chosen);
    std::size_t calls_at_unload = 0;
    platform::headless::run_during_folder_dialog([&] {
        tick();   // waits too
        ::on_plugin_unload();
        EXPECT_NE(frm_fenwa, nullptr) << "the window went while the dialog was open";
        calls_at_unload = fake.log.size();
    });
    click_options();
    EXPECT_EQ(file_bytes(cfg_file()), little_endian(chosen)) << "the user's choice was lost";
    EXPECT_EQ(Log(fake.log.begin() + static_cast<std::ptrdiff_t>(calls_at_unload), fake.log.end()), Log{});
    EXPECT_EQ(frm_fenwa, nullptr);
    EXPECT_FALSE(bridge().exchange.active());
}

// --- what went wrong before, one story each ---------------------------------------------

// Exchange off: message 1025 arrives while the plug-in's own load runs. The
// external application asked for a model and then for a list in it: the
// list follows the model, although no timer polls while off.
TEST_F(Outermost, MessageInsideTheOwnLoadWhileOffIsPolledOnceTheLoadIsDone) {
    start(false);
    put_text("File.fenwa", other);
    fake.message_loop_inside_calls = [&] {
        if (fake.count("load_ifc") != 1 || !fake.loaded_path || *fake.loaded_path != house) return;
        put_text("GUID.fenwa", g2);
        message_1025();
    };
    message_1025();
    EXPECT_EQ(fake.loaded_path, other);
    EXPECT_EQ(fake.selection, Ids{22});
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g2 + u" in Other");
}

// The user opens a model while the plug-in's select_many runs: the apply
// asks nothing more of the old object, and the list goes to the new model.
TEST_F(Outermost, ModelOpenedInsideSelectManyTakesTheListAndNoOldIdIsAskedFor) {
    start(true);
    put_text("GUID.fenwa", g1);
    fake.message_loop_inside_calls = [&] {
        if (fake.loaded_path == house) fake.open_model(third);
    };
    tick();
    EXPECT_EQ(fake.stale_id_calls, Log{});
    EXPECT_EQ(fake.calls_to({"get_property_sets"}), (Log{"get_property_sets(31, null, 0)", "get_property_sets(31, buffer, 1)"}));
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g1 + u" in Third");
    EXPECT_EQ(text_of("File.fenwa"), third);
    EXPECT_EQ(fake.selection, Ids{31});
}

// The requested model is reported loaded inside the second look-up of an
// apply that message 1025 runs while the load is pending: the list is
// applied to the new model alone, not as a mix of both models' ids.
TEST_F(Outermost, RequestedLoadReportedInsideALookUpLeavesNoMixOfModels) {
    start(true);
    fake.load_report = fake::LoadReport::on_demand;
    put_text("File.fenwa", other);
    tick();
    ASSERT_TRUE(bridge().exchange.loading_own_model());
    put_text("GUID.fenwa", g1 + u"\r\n" + g2 + u"\r\n" + g3);
    int look_ups = 0;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (call.rfind("calculate_object_id(", 0) == 0 && ++look_ups == 2) fake.finish_load();
    };
    fake.log.clear();
    message_1025();
    fake.message_loop_inside_every_call = nullptr;
    EXPECT_EQ(fake.loaded_path, other);
    EXPECT_EQ(fake.selection, (Ids{21, 22, 23}));
    EXPECT_EQ(fake.stale_id_calls, Log{});
    EXPECT_EQ(bridge().exchange.guid_list(), g1 + u"\n" + g2 + u"\n" + g3);
    EXPECT_TRUE(timer_on());
    // The old apply stopped at the look-up the load came in: the new model's
    // apply is the only one that looks up the third GUID and selects.
    EXPECT_EQ(fake.count("calculate_object_id"), 2 + 3);
    EXPECT_EQ(fake.calls_to({"select", "select_many"}), (Log{"select(9002, 0)", "select_many([21, 22, 23], 2)"}));
}

// The plug-in is unloaded inside its own select_many: it calls the viewer
// no more and writes nothing after the unload.
TEST_F(Outermost, UnloadInsideSelectManyEndsTheApplyThere) {
    start(true);
    put_text("GUID.fenwa", g1);
    std::size_t calls_at_unload = 0, opens_at_unload = 0;
    fake.message_loop_inside_calls = [&] {
        ::on_plugin_unload();
        calls_at_unload = fake.log.size();
        opens_at_unload = opens.size();
    };
    tick();
    ASSERT_GT(calls_at_unload, 0u);
    EXPECT_EQ(Log(fake.log.begin() + static_cast<std::ptrdiff_t>(calls_at_unload), fake.log.end()), Log{});
    EXPECT_EQ(opens.size(), opens_at_unload);
    EXPECT_EQ(text_of("Properties.fenwa"), std::nullopt);
    EXPECT_EQ(frm_fenwa, nullptr);
}

// The system will not start the polling timer: the toggle does not show the
// exchange on while nothing the external application writes is read.
TEST_F(Outermost, TimerRefusedAtSwitchOnLeavesTheExchangeOff) {
    load_plugin_with_exchange_folder();
    fake.open_model(house);
    put_text("GUID.fenwa", g1);
    platform::headless::refuse_timers(true);
    fake.log.clear();
    click_toggle();
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
    EXPECT_EQ(fake.log, (Log{"clicked_button()", "set_button_down(21, 0)"}));
    EXPECT_EQ(text_of("GUID.fenwa"), g1);

    platform::headless::refuse_timers(false);   // the system has a timer again: the next click works
    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.selection, Ids{11});
}

TEST_F(Outermost, TimerRefusedWhenItRestartsAfterTheRequestedLoadSwitchesTheExchangeOff) {
    start(true);
    fake.load_report = fake::LoadReport::on_demand;
    put_text("File.fenwa", other);
    tick();
    ASSERT_TRUE(bridge().exchange.loading_own_model());
    platform::headless::refuse_timers(true);
    fake.finish_load();
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
    EXPECT_FALSE(timer_on());
}

}  // namespace
}  // namespace bridge_test
