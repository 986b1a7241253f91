// The exchange's three states (off, on, and loading a requested model) and
// every transition between them, one table row each, as the plug-in shows
// them: its flags, its timer, its files and its calls into the viewer. The
// exchange's own table (bridge/exchange_state.cpp) is written from this one.
// Then the longer stories that leave a state behind: a load asked for by
// message 1025 while off, and a load the viewer never reports.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;

enum class State { off, on, loading_own_model };
enum class Event {
    toggle,
    toggle_while_file_names_other_model,
    toggle_timer_refused,   // the system will not start the polling timer
    poll_finds_other_model,
    poll_finds_refused_model,   // load_ifc refuses the model File.fenwa names
    message_1025_finds_other_model,
    model_loaded,
    model_loaded_timer_refused,
    user_opens_model,   // the viewer reports a model other than a requested one
    selection_changed,
};

const std::u16string third = u"C:\\Models\\Third.ifc";

struct Transition {
    const char* name;
    State from;
    Event event;
    State to;
    bool publishes_model;       // File.fenwa rewritten with the viewer's path
    bool applies_guid_file;     // the objects named in GUID.fenwa become the selection
    bool publishes_selection;   // GUID.fenwa rewritten with the viewer's selection
    bool requests_load;         // load_ifc asked for the model named in File.fenwa
    std::optional<Log> whole_log = std::nullopt;   // every viewer call of the event, when fixed
};

std::ostream& operator<<(std::ostream& out, const Transition& t) {
    return out << t.name;
}

class ExchangeStates : public BridgeTest, public ::testing::WithParamInterface<Transition> {
protected:
    void enter(State state) {
        load_plugin_with_exchange_folder();
        open_standard_model();
        fake.load_report = fake::LoadReport::on_demand;
        if (state == State::off) return;
        if (state == State::loading_own_model) put_text("File.fenwa", other);
        click_toggle();
        ASSERT_EQ(bridge().exchange.loading_own_model(), state == State::loading_own_model);
    }

    // What the external application writes before the event.
    void prepare(Event event) {
        // A list the plug-in has not seen.
        put_text("GUID.fenwa", g2);
        if (event == Event::toggle_while_file_names_other_model || event == Event::poll_finds_other_model ||
            event == Event::poll_finds_refused_model || event == Event::message_1025_finds_other_model)
            put_text("File.fenwa", other);
        if (event == Event::poll_finds_refused_model)
            fake.load_result = false;
        if (event == Event::toggle_timer_refused || event == Event::model_loaded_timer_refused)
            platform::headless::refuse_timers(true);
    }

    void raise(Event event) {
        switch (event) {
        case Event::toggle:
        case Event::toggle_while_file_names_other_model:
        case Event::toggle_timer_refused:
            click_toggle();
            break;
        case Event::poll_finds_other_model:
        case Event::poll_finds_refused_model:
            platform::headless::deliver_tick(window());
            break;
        case Event::message_1025_finds_other_model:
            platform::headless::deliver_message(window(), poll_message);
            break;
        case Event::model_loaded:
        case Event::model_loaded_timer_refused:
            if (fake.pending_load)
                fake.finish_load();   // the model the plug-in asked for
            else
                fake.open_model(third);   // the user opens one
            break;
        case Event::user_opens_model:
            fake.open_model(third);
            break;
        case Event::selection_changed:
            fake.user_selects({id1});
            break;
        }
    }

    void expect_state(State state) {
        EXPECT_EQ(bridge().exchange.active(), state == State::on || state == State::loading_own_model);
        EXPECT_EQ(bridge().exchange.loading_own_model(), state == State::loading_own_model);
        EXPECT_EQ(timer_on(), state == State::on);
        EXPECT_EQ(fake.button(bridge().btn_on_id)->down, state != State::off) << "the toggle shows the state";
    }
};

TEST_P(ExchangeStates, Transition) {
    const Transition& t = GetParam();
    enter(t.from);
    prepare(t.event);
    const std::optional<Bytes> model_file_before = bytes_of("File.fenwa");
    fake.log.clear();

    raise(t.event);

    expect_state(t.to);
    if (t.publishes_model)
        EXPECT_EQ(text_of("File.fenwa"), fake.loaded_path);
    else
        EXPECT_EQ(bytes_of("File.fenwa"), model_file_before);
    EXPECT_EQ(fake.calls_to({"select_many"}), t.applies_guid_file ? Log{"select_many([12], 2)"} : Log{});
    EXPECT_EQ(text_of("GUID.fenwa"), t.publishes_selection ? g1 : g2);
    EXPECT_EQ(fake.calls_to({"load_ifc"}), t.requests_load ? Log{"load_ifc(C:\\Models\\Other.ifc)"} : Log{});
    if (t.whole_log) {
        EXPECT_EQ(fake.log, *t.whole_log);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeStates,
    ::testing::Values(
        // name, from, event, to, publishes model, applies GUID.fenwa, publishes selection, requests load
        Transition{"off_toggle_to_on", State::off, Event::toggle, State::on, false, true, false, false},
        Transition{"off_toggle_to_loading", State::off, Event::toggle_while_file_names_other_model,
                   State::loading_own_model, false, false, false, true},
        Transition{"on_toggle_to_off", State::on, Event::toggle, State::off, false, false, false, false,
                   Log{"clicked_button()", "set_button_down(21, 0)"}},
        Transition{"loading_toggle_to_off", State::loading_own_model, Event::toggle, State::off, false, false,
                   false, false, Log{"clicked_button()", "set_button_down(21, 0)"}},
        Transition{"on_poll_finds_other_model_to_loading", State::on, Event::poll_finds_other_model,
                   State::loading_own_model, false, false, false, true},
        Transition{"on_poll_finds_refused_model_stays_on", State::on, Event::poll_finds_refused_model, State::on,
                   false, true, false, true},
        // Nothing waits for a load asked for while off: its model-loaded
        // event is one more that the exchange ignores while off.
        Transition{"off_message_1025_finds_other_model_stays_off", State::off, Event::message_1025_finds_other_model,
                   State::off, false, false, false, true},
        // Without its timer nothing the external application writes would
        // be read: the exchange does not show itself on.
        Transition{"off_toggle_timer_refused_stays_off", State::off, Event::toggle_timer_refused, State::off, false,
                   false, false, false, Log{"clicked_button()", "set_button_down(21, 0)"}},
        Transition{"loading_model_loaded_timer_refused_to_off", State::loading_own_model,
                   Event::model_loaded_timer_refused, State::off, false, false, false, false,
                   Log{"get_all_objects_id()", "get_selected_id()", "get_loaded_ifc_path()", "set_button_down(21, 0)"}},
        Transition{"loading_model_loaded_to_on", State::loading_own_model, Event::model_loaded, State::on, false,
                   true, false, false},
        Transition{"loading_user_opens_model_to_on", State::loading_own_model, Event::user_opens_model, State::on,
                   true, true, false, false},
        Transition{"on_model_loaded_stays_on", State::on, Event::model_loaded, State::on, true, true, false,
                   false},
        Transition{"on_selection_changed_stays_on", State::on, Event::selection_changed, State::on, false, false,
                   true, false},
        Transition{"off_model_loaded_stays_off", State::off, Event::model_loaded, State::off, false, false, false,
                   false, Log{"get_all_objects_id()", "get_selected_id()"}},
        Transition{"off_selection_changed_stays_off", State::off, Event::selection_changed, State::off, false,
                   false, false, false, Log{}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- stories that leave a state behind -------------------------------------------

class ExchangeStories : public BridgeTest {};

// While off nothing waits for a load that message 1025 asked for: its
// model-loaded event is ignored like any other while off, the next message
// takes GUID.fenwa, and switching on publishes the next model as the user's.
TEST_F(ExchangeStories, LoadAskedForByMessage1025WhileOffLeavesNothingWaiting) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("File.fenwa", other);
    put_text("GUID.fenwa", g1);
    fake.load_report = fake::LoadReport::inside_call;
    fake.log.clear();

    EXPECT_TRUE(platform::headless::deliver_message(window(), 1025));

    // The load is reported inside load_ifc, and handled once it returns:
    // while off, only the base's part runs.
    EXPECT_EQ(fake.log, (Log{"get_loaded_ifc_path()", "load_ifc(C:\\Models\\Other.ifc)", "get_all_objects_id()",
                             "get_selected_id()"}));
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(text_of("File.fenwa"), other);

    // The next message finds File.fenwa seen already and takes GUID.fenwa.
    fake.log.clear();
    platform::headless::deliver_message(window(), 1025);
    EXPECT_EQ(fake.calls_to({"load_ifc", "select_many"}), Log{"select_many([11], 2)"});
    EXPECT_FALSE(bridge().exchange.loading_own_model());

    // Switched on, the next model load is published as the user's.
    put_text("File.fenwa", other);   // the same: nothing to load
    click_toggle();
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    fake.open_model(third);
    EXPECT_EQ(text_of("File.fenwa"), third);
}

TEST_F(ExchangeStories, LoadNeverReportedKeepsTheTimerOffUntilTheNextModelLoad) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    fake.load_report = fake::LoadReport::never;
    click_toggle();
    put_text("File.fenwa", other);
    platform::headless::deliver_tick(window());
    ASSERT_EQ(fake.count("load_ifc"), 1);
    ASSERT_TRUE(bridge().exchange.loading_own_model());

    // Ticks still queued do nothing while the timer is off.
    const Bytes model_file = mark + little_endian(third + u"\r\n");
    put("File.fenwa", model_file);
    put_text("GUID.fenwa", g2);
    fake.log.clear();
    for (int i = 0; i < 3; ++i) platform::headless::deliver_tick(window());
    EXPECT_TRUE(fake.log.empty());
    EXPECT_FALSE(timer_on());

    // The user opens another model: it is the user's load, not the one
    // asked for, and the external application learns of it.
    const std::u16string fourth = u"C:\\Models\\Fourth.ifc";
    fake.open_model(fourth);

    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(text_of("File.fenwa"), fourth);
    EXPECT_EQ(bridge().exchange.model_path(), fourth);
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([12], 2)"});

    // The next poll takes File.fenwa as the plug-in left it: nothing to load.
    fake.log.clear();
    platform::headless::deliver_tick(window());
    EXPECT_EQ(fake.count("load_ifc"), 0);
}

// The model-loaded event after a request: the viewer's path tells whether
// it is the requested model or one the user opened meanwhile.
struct LoadedAfterRequest {
    const char* name;
    std::optional<std::u16string> reported;   // what get_loaded_ifc_path gives; nullopt: null
    bool published;                           // File.fenwa names the reported model afterwards
};

std::ostream& operator<<(std::ostream& out, const LoadedAfterRequest& c) {
    return out << c.name;
}

class ModelLoadedAfterRequest : public BridgeTest, public ::testing::WithParamInterface<LoadedAfterRequest> {};

TEST_P(ModelLoadedAfterRequest, IsTheRequestedLoadOnlyWhenTheViewerNamesThatModel) {
    const LoadedAfterRequest& c = GetParam();
    load_plugin_with_exchange_folder();
    open_standard_model();
    fake.load_report = fake::LoadReport::never;
    click_toggle();
    const Bytes request = little_endian(other + u"\r\n");
    put("File.fenwa", request);
    platform::headless::deliver_tick(window());
    ASSERT_TRUE(bridge().exchange.loading_own_model());
    ASSERT_FALSE(timer_on());

    fake.loaded_path = c.reported;
    fake.raise("on_model_load");

    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    if (c.published) {
        EXPECT_EQ(text_of("File.fenwa"), c.reported.value_or(u""));
        EXPECT_EQ(bridge().exchange.model_path(), c.reported.value_or(u""));
    } else {
        EXPECT_EQ(bytes_of("File.fenwa"), request) << "File.fenwa already names the requested model";
        EXPECT_EQ(bridge().exchange.model_path(), other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelLoadedAfterRequest,
    ::testing::Values(LoadedAfterRequest{"the_requested_model", other, false},
                      LoadedAfterRequest{"another_model_the_user_opened", third, true},
                      LoadedAfterRequest{"the_model_open_before", house, true},
                      LoadedAfterRequest{"the_requested_path_in_other_letter_case", u"c:\\models\\other.ifc", true},
                      LoadedAfterRequest{"no_path_from_the_viewer", std::nullopt, false},
                      LoadedAfterRequest{"an_empty_path_from_the_viewer", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeStories, LoadReportedInsideLoadIfcLeavesTheTimerOn) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    fake.load_report = fake::LoadReport::inside_call;
    put_text("File.fenwa", other);
    put_text("GUID.fenwa", g1);
    fake.log.clear();

    click_toggle();

    // The handler ran inside load_ifc: it cleared the flag, switched the
    // timer back on and applied GUID.fenwa; nothing undoes that afterwards.
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.calls_to({"load_ifc", "get_all_objects_id", "get_selected_id", "select", "select_many"}),
              (Log{"load_ifc(C:\\Models\\Other.ifc)", "get_all_objects_id()", "get_selected_id()", "select(9002, 0)",
                   "select_many([11], 2)"}));
    EXPECT_EQ(text_of("File.fenwa"), other);
}

}  // namespace
}  // namespace bridge_test
