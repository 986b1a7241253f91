// The viewer's message loop running inside the plug-in's own calls into the
// viewer (a progress display pumps messages): polls, timer ticks and viewer
// events then start while an operation of the plug-in waits further up the
// stack. A poll started there reads and writes nothing and leaves both files
// to the next poll; a viewer event started there is handled, in memory of
// its own, so that nothing the waiting operation still reads moves or goes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;


// Every exchange file the plug-in opens, while `noting` is set.
bool noting_opens = false;
std::vector<std::u16string> opens_noted;

std::FILE* noting_open(const std::u16string& path, const char* mode) {
    if (noting_opens) opens_noted.push_back(path + u" (" + std::u16string(mode, mode + std::strlen(mode)) + u")");
    return platform::native_file_api().open(path, mode);
}

class NestedEvents : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        opens_noted.clear();
        noting_opens = false;
        platform::file_api().open = noting_open;
    }
    void tick() { platform::headless::deliver_tick(window()); }
    void message_1025() { EXPECT_TRUE(platform::headless::deliver_message(window(), 1025)); }
};

// --- a poll inside each of the plug-in's own calls ------------------------------------

enum class Poll { message_1025, timer_tick };

struct NestedPoll {
    const char* name;
    const char* own_call;   // the call of an apply inside which the loop runs
    Poll poll;
};

std::ostream& operator<<(std::ostream& out, const NestedPoll& c) {
    return out << c.name;
}

class PollsInsideOwnCalls : public NestedEvents, public ::testing::WithParamInterface<NestedPoll> {};

TEST_P(PollsInsideOwnCalls, ReadAndWriteNothingAndTheNextPollTakesBothFiles) {
    const NestedPoll& c = GetParam();
    switch_on_over_standard_model();
    fake.add_object(21, g3, {fake::PropertySet{1, {fake::text(u"Name", u"third in Other")}}});
    put_text("GUID.fenwa", g1);
    int nested_polls = 0;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (nested_polls > 0 || call.rfind(std::string(c.own_call) + "(", 0) != 0) return;
        ++nested_polls;
        // The external application asks for another model and another list.
        put_text("File.fenwa", other);
        put_text("GUID.fenwa", g3);
        noting_opens = true;
        if (c.poll == Poll::message_1025)
            message_1025();
        else
            tick();
        noting_opens = false;
    };
    fake.log.clear();

    tick();   // applies g1; the poll inside runs while it does

    ASSERT_EQ(nested_polls, 1);
    EXPECT_EQ(opens_noted, std::vector<std::u16string>{}) << "the poll inside read or wrote a file";
    EXPECT_EQ(fake.calls_to({"load_ifc", "select_many"}), Log{"select_many([11], 2)"});
    EXPECT_EQ(fake.loaded_path, house);
    EXPECT_EQ(fake.selection, Ids{id1});
    EXPECT_EQ(text_of("File.fenwa"), other);
    EXPECT_EQ(text_of("GUID.fenwa"), g3);

    // The next poll loads the model; GUID.fenwa is applied to it once loaded.
    fake.message_loop_inside_every_call = nullptr;
    fake.objects = {{21, g3, {fake::PropertySet{1, {fake::text(u"Name", u"third in Other")}}}}};
    fake.log.clear();
    tick();
    EXPECT_EQ(fake.calls_to({"load_ifc", "select_many"}),
              (Log{"load_ifc(C:\\Models\\Other.ifc)", "select_many([21], 2)"}));
    EXPECT_EQ(fake.loaded_path, other);
    EXPECT_EQ(fake.selection, Ids{21});
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third in Other");
    EXPECT_TRUE(timer_on());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollsInsideOwnCalls,
    ::testing::Values(NestedPoll{"select_message", "select", Poll::message_1025},
                      NestedPoll{"select_many_message", "select_many", Poll::message_1025},
                      NestedPoll{"select_many_tick", "select_many", Poll::timer_tick},
                      NestedPoll{"properties_message", "get_property_sets", Poll::message_1025},
                      NestedPoll{"apply_select_rules_message", "apply_select_rules", Poll::message_1025},
                      NestedPoll{"invalidate_tick", "invalidate", Poll::timer_tick}),
    [](const auto& info) { return std::string(info.param.name); });

// The toggle clicked while the viewer reports the user's selection: the
// exchange goes off and on, and its poll waits for the first tick after
// the report instead of loading a model in the middle of it.
TEST_F(NestedEvents, ToggleInsideASelectionReportPollsOnlyAtTheNextTick) {
    switch_on_over_standard_model();
    int clicks = 0;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (clicks > 0 || call.rfind("get_object_info2(", 0) != 0) return;
        ++clicks;
        put_text("File.fenwa", other);
        click_toggle();   // off
        click_toggle();   // on again
    };
    fake.user_selects({id1});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.count("load_ifc"), 0) << "a load in the middle of the report";
    EXPECT_EQ(text_of("GUID.fenwa"), g1);

    fake.message_loop_inside_every_call = nullptr;
    tick();
    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Other.ifc)"});
}

// --- a huge list whose selection the viewer reports inside select_many -----------------

// Two GUIDs with a million blank lines between them: the ids of the list
// need more memory than the plug-in keeps between events. The viewer
// reports the selection before select_many returns.
TEST_F(NestedEvents, HugeListReportedInsideSelectManyIsAppliedWhole) {
    switch_on_over_standard_model();
    fake.selection_event_inside_calls = true;
    constexpr std::size_t lines = 1'048'577;
    std::u16string huge = g1;
    huge.reserve(huge.size() + 2 * (lines - 1) + g2.size());
    for (std::size_t line = 2; line <= lines; ++line) huge += u"\r\n";
    huge += g2;
    put_text("GUID.fenwa", huge);
    huge.clear();
    huge.shrink_to_fit();
    fake.log.clear();

    tick();

    ASSERT_EQ(fake.selection.size(), lines);
    EXPECT_EQ(fake.selection.front(), id1);
    EXPECT_EQ(fake.selection[1], unknown_id);
    EXPECT_EQ(fake.selection.back(), id2);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first") << "the properties of the list's first object";
    EXPECT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g2) << "the viewer's report is published";
    EXPECT_EQ(fake.count("get_property_sets"), 4) << "counted and filled for the report, then for the apply";
}

// --- viewer events inside every call of the plug-in ---------------------------------------

// The user changes the selection inside each call of a selection report
// into the viewer, each time to a larger one, so that every list the report
// keeps would have to grow where it lies. Under AddressSanitizer a read or
// write of moved memory fails the test. The reports raised inside see the
// newer selections and publish them; the report that began first must not
// write its older one over them.
TEST_F(NestedEvents, SelectionReportsInsideAReportLeaveItsMemoryAloneAndTheNewestIsPublished) {
    switch_on_over_standard_model();
    std::vector<Ids> selections;
    for (std::size_t size : {5u, 10u, 15u}) {
        Ids ids;
        for (std::size_t i = 0; i < size; ++i) ids.push_back(i % 3 == 0 ? id2 : i % 3 == 1 ? id3 : id1);
        selections.push_back(ids);
    }
    std::size_t next = 0;
    fake.message_loop_inside_every_call = [&](const std::string&) {
        if (next < selections.size()) fake.user_selects(selections[next++]);
    };

    fake.user_selects({id1});

    ASSERT_EQ(next, selections.size());
    ASSERT_EQ(fake.selection, selections.back());
    std::u16string expected;
    for (viewer::ObjectId id : fake.selection)
        expected += (expected.empty() ? u"" : u"\n") + (id == id1 ? g1 : id == id2 ? g2 : g3);
    EXPECT_EQ(text_of("GUID.fenwa"), expected);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
}

}  // namespace
}  // namespace bridge_test
