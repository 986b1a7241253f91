// What the plug-in publishes: the loaded model's path in File.fenwa, the
// selected objects' GUIDs in GUID.fenwa and the first one's properties in
// Properties.fenwa, byte for byte.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;

// Every test here switches on through this helper, so the log a test checks holds only the viewer
// calls its own event causes, not those made while switching on.
class Outgoing : public BridgeTest {
protected:
    void switch_on() {
        switch_on_over_standard_model();
        fake.log.clear();
    }
};

// --- File.fenwa --------------------------------------------------------------------

struct LoadedModel {
    const char* name;
    std::optional<std::u16string> viewer_path;   // nullopt: the viewer reports none
    // The exact text File.fenwa must hold afterwards; it is empty when the viewer reports no path.
    std::u16string written;
};

// Gives each parameter its case name, for test output.
std::ostream& operator<<(std::ostream& out, const LoadedModel& c) {
    return out << c.name;
}

class ModelPublished : public Outgoing, public ::testing::WithParamInterface<LoadedModel> {};

TEST_P(ModelPublished, FileHoldsExactlyThePathTheViewerReports) {
    switch_on();
    // The old text is longer than any expected path, so a write that did not truncate the file
    // would leave a tail and fail the byte comparison.
    put_text("File.fenwa", u"something older and longer than any path below");

    fake.loaded_path = GetParam().viewer_path;
    fake.raise("on_model_load");

    // little_endian gives each UTF-16 unit low byte first, with nothing added, so the file carries
    // neither a mark nor a terminator unless the expected text itself has one.
    EXPECT_EQ(bytes_of("File.fenwa"), little_endian(GetParam().written));
    EXPECT_EQ(bridge().exchange.model_path(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ModelPublished,
    ::testing::Values(LoadedModel{"path", house, house},
                      LoadedModel{"no_path", std::nullopt, u""},
                      LoadedModel{"non_ascii_path", u"C:\\Modèles\\Maison Ω.ifc", u"C:\\Modèles\\Maison Ω.ifc"}),
    [](const auto& info) { return std::string(info.param.name); });

// 38 bytes are 19 UTF-16 units at two bytes each. The first two bytes are the unit 'C' (0x0043)
// low byte first, so nothing precedes the path.
TEST_F(Outgoing, WorkedExampleModelFileIs38Bytes) {
    switch_on();
    fake.open_model(house);
    const std::optional<Bytes> bytes = bytes_of("File.fenwa");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 38u);
    EXPECT_EQ((*bytes)[0], 0x43);
    EXPECT_EQ((*bytes)[1], 0x00);
}

// --- GUID.fenwa ----------------------------------------------------------------------

struct Selection {
    const char* name;
    std::vector<viewer::ObjectId> ids;
    // GUIDs of the selected objects that have one, in the viewer's order, joined by LF.
    std::u16string guid_file;
    // Of the first selected object that has a GUID, the one GUID.fenwa names
    // first; with no GUID at all, of the first selected object.
    viewer::ObjectId described;
    // The text Properties.fenwa holds for the object in described.
    std::u16string properties_file;
};

std::ostream& operator<<(std::ostream& out, const Selection& c) {
    return out << c.name;
}

class SelectionPublished : public Outgoing, public ::testing::WithParamInterface<Selection> {};

TEST_P(SelectionPublished, GuidsOfObjectsThatHaveOneAndTheFirstObjectsProperties) {
    const Selection& c = GetParam();
    switch_on();

    fake.user_selects(c.ids);

    EXPECT_EQ(bytes_of("GUID.fenwa"), little_endian(c.guid_file)) << "LF between GUIDs, none around";
    EXPECT_EQ(bridge().exchange.guid_list(), c.guid_file);
    EXPECT_EQ(text_of("Properties.fenwa"), c.properties_file);
    // Builds the ids as the fake logs them, e.g. {11, 12} gives "11, 12" and n "2".
    const std::string n = std::to_string(c.ids.size());
    std::string ids;
    for (viewer::ObjectId id : c.ids) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    // Selection is read in two steps, a count with a null buffer and then a fill of that size,
    // followed by one info query for every selected id.
    EXPECT_EQ(fake.calls_to({"get_selected", "get_object_info2"}),
              (Log{"get_selected(null, 0)", "get_selected(buffer, " + n + ")",
                   "get_object_info2([" + ids + "], " + n + ")"}));
    // The first property query counts the sets of the described object only.
    EXPECT_EQ(fake.calls_to({"get_property_sets"}).at(0), "get_property_sets(" + std::to_string(c.described) + ", null, 0)");
}

// Id 77 is unknown to the fake viewer: it gives neither a GUID nor properties, yet it can still be
// the described object when nothing selected has a GUID.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionPublished,
    ::testing::Values(
        Selection{"two_objects", {id1, id2}, g1 + u"\n" + g2, id1, u"Name = first"},
        Selection{"in_the_viewers_order", {id3, id1, id2}, g3 + u"\n" + g1 + u"\n" + g2, id3, u"Name = third"},
        Selection{"objects_without_guid_left_out", {no_guid_id, id1, no_guid_id, id3}, g1 + u"\n" + g3, id1,
                  u"Name = first"},
        Selection{"none_has_a_guid", {no_guid_id}, u"", no_guid_id, u"Name = no guid"},
        Selection{"guid_only_after_an_unknown_object", {77, id2}, g2, id2, u"Name = second"},
        Selection{"object_unknown_to_the_viewer", {77}, u"", 77, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing selected the count is 0, so no fill follows and neither file is written.
TEST_F(Outgoing, ClearedSelectionWritesNothing) {
    switch_on();
    fake.user_selects({id1});
    // The files are removed so that a write by the empty selection would show as a file present
    // again.
    std::filesystem::remove(exchange_folder() / "GUID.fenwa");
    std::filesystem::remove(exchange_folder() / "Properties.fenwa");
    fake.log.clear();

    fake.user_selects({});

    EXPECT_EQ(fake.log, Log{"get_selected(null, 0)"});
    EXPECT_FALSE(bytes_of("GUID.fenwa"));
    EXPECT_FALSE(bytes_of("Properties.fenwa"));
    // The exchange still remembers the last list it published, g1.
    EXPECT_EQ(bridge().exchange.guid_list(), g1);
}

// --- Properties.fenwa ------------------------------------------------------------

constexpr viewer::ObjectId wall = 21;

// Two sets mixing every value type; the Note value holds a backslash and a newline, which must
// come out escaped.
fake::Object worked_example_wall() {
    return fake::Object{wall,
                        u"0K8GUOjHb0Qf8zhh1Vj8bQ",
                        {fake::PropertySet{1,
                                           {fake::text(u"Name", u"Wall 01"), fake::real(u"Width", 0.25),
                                            fake::boolean(u"LoadBearing", 0)}},
                         fake::PropertySet{2, {fake::integer(u"Storeys", 3), fake::text(u"Note", u"a\\b\nc")}}}};
}

class PropertiesWorkedExample : public Outgoing, public ::testing::WithParamInterface<char16_t> {};

TEST_P(PropertiesWorkedExample, FiveLinesByteForByte) {
    // The parameter is the system decimal separator the real value is printed with: under ',' 0.25
    // becomes "0,25".
    platform::headless::set_decimal_separator(GetParam());
    switch_on();
    fake.objects.push_back(worked_example_wall());

    bridge().exchange.save_propertis(wall);

    const std::u16string width = GetParam() == u',' ? u"Width = 0,25" : u"Width = 0.25";
    // The backslash is doubled and the newline written as backslash-n, so each property stays on
    // one line.
    EXPECT_EQ(bytes_of("Properties.fenwa"),
              little_endian(u"Name = Wall 01\n" + width + u"\nLoadBearing = false;\nStoreys = 3\nNote = a\\\\b\\nc"));
    // Each set is counted and then filled with exactly that count, and properties are addressed as
    // object/set.
    EXPECT_EQ(fake.calls_to({"get_property_sets", "get_properties"}),
              (Log{"get_property_sets(21, null, 0)", "get_property_sets(21, buffer, 2)",
                   "get_properties(21/1, null, 0)", "get_properties(21/1, buffer, 3)",
                   "get_properties(21/2, null, 0)", "get_properties(21/2, buffer, 2)"}));
}

INSTANTIATE_TEST_SUITE_P(Separators, PropertiesWorkedExample, ::testing::Values(u'.', u','),
                         [](const auto& info) { return info.param == u'.' ? "point" : "comma"; });

// The external application reads the file whenever it likes: while the
// viewer is asked for the next object's properties it finds the last ones,
// never an emptied file.
TEST_F(Outgoing, PropertiesFileKeepsTheLastObjectWhileTheViewerIsAsked) {
    switch_on();
    put_text("Properties.fenwa", u"Name = previous");
    fake.objects.push_back(worked_example_wall());
    std::vector<std::optional<std::u16string>> seen;
    // Runs inside every viewer call the save makes and records what a reader would find at that
    // moment.
    fake.message_loop_inside_every_call = [&](const std::string&) { seen.push_back(text_of("Properties.fenwa")); };

    bridge().exchange.save_propertis(wall);

    fake.message_loop_inside_every_call = nullptr;
    ASSERT_FALSE(seen.empty());
    for (const std::optional<std::u16string>& text : seen)
        EXPECT_EQ(text, u"Name = previous");
    // The first 15 units, "Name = Wall 01\n", show the new text replaced the old only after the
    // last call returned.
    EXPECT_EQ(text_of("Properties.fenwa").value_or(u"").substr(0, 15), u"Name = Wall 01\n");
}

struct PropertySets {
    const char* name;
    std::vector<fake::PropertySet> sets;
    std::u16string file;
};

std::ostream& operator<<(std::ostream& out, const PropertySets& c) {
    return out << c.name;
}

class PropertiesOfSets : public Outgoing, public ::testing::WithParamInterface<PropertySets> {};

TEST_P(PropertiesOfSets, OneLinePerPropertySetsLeaveNoTrace) {
    switch_on();
    // Leftover text must be gone even when the new object yields an empty file.
    put_text("Properties.fenwa", u"left from the previous object");
    // The object has no GUID; only its property sets matter here.
    fake.objects.push_back(fake::Object{wall, std::nullopt, GetParam().sets});

    bridge().exchange.save_propertis(wall);

    EXPECT_EQ(bytes_of("Properties.fenwa"), little_endian(GetParam().file));
    // A count of 0 is never followed by a fill.
    for (const std::string& call : fake.calls_to({"get_property_sets", "get_properties"}))
        EXPECT_EQ(call.find(", buffer, 0)"), std::string::npos) << call;
}

using fake::text;
// No sets, or only empty ones, give an empty file. Empty sets in between add no blank lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertiesOfSets,
    ::testing::Values(
        PropertySets{"no_sets", {}, u""},
        PropertySets{"sets_without_properties", {{1, {}}, {2, {}}}, u""},
        PropertySets{"empty_sets_between", {{1, {}}, {2, {text(u"A", u"x")}}, {3, {}}, {4, {text(u"B", u"y"), text(u"C", u"z")}}, {5, {}}},
                     u"A = x\nB = y\nC = z"},
        PropertySets{"two_sets_of_two", {{1, {text(u"A", u"1"), text(u"B", u"2")}}, {2, {text(u"C", u"3"), text(u"D", u"4")}}},
                     u"A = 1\nB = 2\nC = 3\nD = 4"},
        PropertySets{"null_name_null_text_unknown_type",
                     {{1, {fake::Property{std::nullopt, viewer::property_text, std::nullopt, 0}, fake::of_type(u"T", 4, 1)}}},
                     u" = \nT = "},
        PropertySets{"values_and_escapes",
                     {{1, {fake::boolean(u"B", -1), fake::integer(u"I", -2.9), fake::integer(u"Big", 3e10),
                           text(u"Back\\slash", u"r\r\nn")}}},
                     u"B = true\nI = -2\nBig = -2147483648\nBack\\\\slash = r\r\\nn"},
        // A file whose first unit's low byte is 0xFF would begin like a mark,
        // which every reader drops with that unit: a mark goes in front.
        PropertySets{"first_unit_begins_like_a_mark", {{1, {text(u"\u00FFx", u"1"), text(u"\u01FFy", u"2")}}},
                     u"\uFEFF\u00FFx = 1\n\u01FFy = 2"},
        PropertySets{"first_unit_a_mark_itself", {{1, {text(u"\uFEFFName", u"v")}}}, u"\uFEFF\uFEFFName = v"},
        PropertySets{"such_a_unit_further_on_needs_none", {{1, {text(u"a", u"\u00FF")}}}, u"a = \u00FF"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge_test
