// The viewer's counting calls, asked twice: once to count, once to fill a
// buffer of that size. The selection or an object's properties may change
// between the two (the viewer runs its message loop inside a call), and the
// filling call then returns the count as it is now: only what it filled is
// used, never the records the plug-in sized the buffer with.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

struct ChangeWhileFilled {
    const char* name;
    const char* call;                          // the filling call, as the fake logs its start
    std::function<void(fake::FakeViewer&)> change;   // what the viewer changes as that call starts
    std::u16string guid_file;                  // GUID.fenwa afterwards
    std::u16string properties_file;            // Properties.fenwa afterwards
    std::optional<std::string> info_call = std::nullopt;   // the get_object_info2 call, when one is made
};

std::ostream& operator<<(std::ostream& out, const ChangeWhileFilled& c) {
    return out << c.name;
}

fake::Object& object_of(fake::FakeViewer& fake, viewer::ObjectId id) {
    for (fake::Object& object : fake.objects)
        if (object.id == id) return object;
    throw std::logic_error("no such object");
}

class ViewerCounts : public BridgeTest, public ::testing::WithParamInterface<ChangeWhileFilled> {};

TEST_P(ViewerCounts, OnlyWhatTheFillingCallFilledIsUsed) {
    const ChangeWhileFilled& c = GetParam();
    switch_on_over_standard_model();
    fake.user_selects({id3});   // published before: GUID.fenwa g3, the third object's properties
    ASSERT_EQ(text_of("GUID.fenwa"), g3);

    bool changed = false;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (!changed && call.rfind(c.call, 0) == 0) {
            changed = true;
            c.change(fake);
        }
    };
    fake.log.clear();
    fake.user_selects({id1, id2});

    EXPECT_TRUE(changed) << "the filling call was not made";
    EXPECT_EQ(text_of("GUID.fenwa"), c.guid_file);
    EXPECT_EQ(text_of("Properties.fenwa"), c.properties_file);
    const std::vector<std::string> info_calls = fake.calls_to({"get_object_info2"});
    EXPECT_EQ(info_calls, c.info_call ? std::vector<std::string>{*c.info_call} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerCounts,
    ::testing::Values(
        // The selection is gone by the time it is read: nothing is selected,
        // and the files keep the last selection published.
        ChangeWhileFilled{"selection_emptied", "get_selected(buffer",
                          [](fake::FakeViewer& fake) { fake.selection.clear(); }, g3, u"Name = third"},
        ChangeWhileFilled{"selection_shrunk_to_one", "get_selected(buffer",
                          [](fake::FakeViewer& fake) { fake.selection = {id2}; }, g2, u"Name = second",
                          "get_object_info2([12], 1)"},
        ChangeWhileFilled{"selection_grown", "get_selected(buffer",
                          [](fake::FakeViewer& fake) { fake.selection = {id1, id2, id3}; }, g1 + u"\n" + g2,
                          u"Name = first", "get_object_info2([11, 12], 2)"},
        // The first object's property set loses its property between the
        // counting call and the filling one: no line for a record the
        // viewer never filled.
        ChangeWhileFilled{"property_set_emptied", "get_properties(11/1, buffer",
                          [](fake::FakeViewer& fake) { object_of(fake, id1).property_sets[0].properties.clear(); },
                          g1 + u"\n" + g2, u"", "get_object_info2([11, 12], 2)"},
        ChangeWhileFilled{"property_sets_dropped", "get_property_sets(11, buffer",
                          [](fake::FakeViewer& fake) { object_of(fake, id1).property_sets.clear(); },
                          g1 + u"\n" + g2, u"", "get_object_info2([11, 12], 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge_test
