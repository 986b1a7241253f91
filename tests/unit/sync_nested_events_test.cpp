// The viewer's message loop running inside the plug-in's own calls into the
// viewer (a progress display pumps messages): polls, timer ticks and viewer
// events then arrive while an operation of the plug-in waits further up the
// stack. They are noted and handled once that call has returned
// (sync_outermost_test.cpp crosses every event with every call); here, what
// the waiting operation's memory and a huge list make of it.
#include <gtest/gtest.h>

#include <algorithm>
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

// The toggle clicked while the viewer reports the user's selection: the
// exchange goes off and on at once, as the user sees it, and its poll runs
// once the report has returned, not in the middle of it.
TEST_F(NestedEvents, ToggleInsideASelectionReportPollsOnceTheReportIsDone) {
    switch_on_over_standard_model();
    int clicks = 0;
    std::size_t loads_inside = 0;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (clicks > 0 || call.rfind("get_object_info2(", 0) != 0) return;
        ++clicks;
        put_text("File.fenwa", other);
        click_toggle();   // off
        click_toggle();   // on again
        EXPECT_TRUE(bridge().exchange.active());
        EXPECT_TRUE(timer_on());
        loads_inside = fake.calls_to({"load_ifc"}).size();
    };
    fake.user_selects({id1});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(loads_inside, 0u) << "a load in the middle of the report";
    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Other.ifc)"});
    EXPECT_EQ(fake.loaded_path, other);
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
    EXPECT_EQ(fake.count("get_property_sets"), 2) << "counted and filled once: the report's first object is the apply's";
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

    noting_opens = true;
    fake.user_selects({id1});
    noting_opens = false;

    ASSERT_EQ(next, selections.size());
    ASSERT_EQ(fake.selection, selections.back());
    // An overtaken report publishes nothing: the external application never
    // sees an older selection for a moment.
    EXPECT_EQ(std::count_if(opens_noted.begin(), opens_noted.end(),
                            [](const std::u16string& open) { return open.find(u"GUID.fenwa.tmp (wb)") != std::u16string::npos; }),
              1);
    std::u16string expected;
    for (viewer::ObjectId id : fake.selection)
        expected += (expected.empty() ? u"" : u"\n") + (id == id1 ? g1 : id == id2 ? g2 : g3);
    EXPECT_EQ(text_of("GUID.fenwa"), expected);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
}

}  // namespace
}  // namespace bridge_test
