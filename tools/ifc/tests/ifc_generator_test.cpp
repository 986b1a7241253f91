// The generator writes what the reader reads back, and a model that looks
// like a building.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "ifc_generator.h"
#include "model_test_support.h"

namespace {

using ifc::ValueKind;
using ifc_test::show;

// Options for one generated model, handed to the generator as {objects, seed}.
struct RoundTripCase {
    std::size_t objects;
    std::uint64_t seed;
};

// Lets gtest show a case readably in test names and failure messages.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.objects << " elements, seed " << c.seed; }

class GeneratorRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(GeneratorRoundTrip, ReaderFindsWhatWasWritten) {
    const auto [objects, seed] = GetParam();
    const ifc::GeneratedModel generated = ifc::generate_model_with_expectation({objects, seed});
    // What the generator says it wrote must equal what parse_model reads back.
    ifc_test::expect_same_model(ifc::parse_model(generated.step_text), generated.expected);
    // Generating again with the same options must give byte-identical text, so the output depends
    // only on the options.
    EXPECT_EQ(generated.step_text, ifc::generate_model({objects, seed}));
}

// No elements; the default; 700 elements over the most storeys (50).
INSTANTIATE_TEST_SUITE_P(Sizes, GeneratorRoundTrip,
                         testing::Values(RoundTripCase{0, 1}, RoundTripCase{24, 1}, RoundTripCase{700, 42}));

const ifc::Model& default_model() {
    // Parsed once and shared by the tests below; {} gives the default options, which these tests
    // expect to yield 24 elements.
    static const ifc::Model model = ifc::parse_model(ifc::generate_model({}));
    return model;
}

TEST(GeneratedModel, DefaultIsASmallBuildingWithRecognisableNames) {
    const ifc::Model& model = default_model();
    EXPECT_EQ(model.schema, "IFC4");
    std::map<std::string, int> count;
    std::set<std::u16string> names;
    for (const auto& object : model.objects) {
        ++count[object.entity];
        names.insert(object.name);
    }
    EXPECT_EQ(count["IFCPROJECT"], 1);
    EXPECT_EQ(count["IFCSITE"], 1);
    EXPECT_EQ(count["IFCBUILDING"], 1);
    EXPECT_EQ(count["IFCBUILDINGSTOREY"], 2);
    // The 24 elements are exactly two slabs and at least two doors and two windows.
    EXPECT_EQ(count["IFCWALL"] + count["IFCDOOR"] + count["IFCWINDOW"] + count["IFCSLAB"], 24);
    EXPECT_EQ(count["IFCSLAB"], 2);
    EXPECT_GE(count["IFCDOOR"], 2);
    EXPECT_GE(count["IFCWINDOW"], 2);
    for (const char16_t* name : {u"Fenwa Test Project", u"Storey 01", u"Storey 02", u"Wall 01", u"Wall 10", u"Door 01",
                                 u"Window 01", u"Slab 01", u"Slab 02"}) {
        EXPECT_TRUE(names.count(name)) << show(name);
    }
}

TEST(GeneratedModel, EveryElementHasASetWithEachKindOfValue) {
    const ifc::Model& model = default_model();
    for (const auto& object : model.objects) {
        if (object.entity != "IFCWALL" && object.entity != "IFCDOOR" && object.entity != "IFCWINDOW" &&
            object.entity != "IFCSLAB")
            continue;
        SCOPED_TRACE(show(object.name));
        ASSERT_FALSE(object.property_sets.empty());
        // Only the element's first set is checked for every kind of value.
        const ifc::PropertySet& set = model.property_sets[object.property_sets[0]];
        std::set<ValueKind> kinds;
        std::map<std::u16string, const ifc::Property*> by_name;
        for (const auto& property : set.properties) {
            kinds.insert(property.kind);
            by_name[property.name] = &property;
        }
        EXPECT_TRUE(kinds.count(ValueKind::text) && kinds.count(ValueKind::real) && kinds.count(ValueKind::integer) &&
                    kinds.count(ValueKind::boolean));
        ASSERT_TRUE(by_name.count(u"Location") && by_name.count(u"Note"));
        // The German sharp s, the backslashes, the line break and the apostrophe must all survive
        // writing and reading.
        EXPECT_TRUE(by_name[u"Location"]->text.starts_with(u"Gescho\u00DF 0")) << show(by_name[u"Location"]->text);
        const std::u16string& note = by_name[u"Note"]->text;
        EXPECT_NE(note.find(u"C:\\Fenwa\\"), std::u16string::npos) << show(note);
        EXPECT_NE(note.find(u'\n'), std::u16string::npos) << show(note);
        EXPECT_NE(note.find(u"O'Neill"), std::u16string::npos) << show(note);
    }
    const ifc::Object& slab = *std::find_if(model.objects.begin(), model.objects.end(),
                                            [](const auto& o) { return o.name == u"Slab 01"; });
    ASSERT_EQ(slab.property_sets.size(), 2u);
    // The slab's second set is a quantity set, not a property set.
    EXPECT_EQ(model.property_sets[slab.property_sets[1]].entity, "IFCELEMENTQUANTITY");
}

TEST(GeneratedModel, TextIsAsciiWithEscapesAndGuidsAreValidAndUnique) {
    const std::string text = ifc::generate_model({});
    // Every byte must be printable ASCII or a newline, so any other character has to be written as
    // an escape.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }));
    // The same texts in their file form: non-ASCII inside \X2\…\X0\, backslashes doubled and
    // quotes doubled. The C++ literal then doubles each backslash once more.
    EXPECT_NE(text.find("'Gescho\\X2\\00DF\\X0\\ 01 S\\X2\\00FC\\X0\\d'"), std::string::npos);
    EXPECT_NE(text.find("C:\\\\Fenwa\\\\Walls\\X2\\000A\\X0\\O''Neill''s"), std::string::npos);

    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::set<std::string> guids;
    for (const auto& object : default_model().objects) {
        // 22 characters of 6 bits each make 132 bits, 4 more than the 128 encoded, so the first
        // character takes only the values 0 to 3.
        EXPECT_EQ(object.guid.size(), 22u);
        EXPECT_EQ(object.guid.find_first_not_of(alphabet), std::string::npos) << object.guid;
        EXPECT_LE(object.guid[0], '3') << object.guid;  // the first character holds 2 bits
        guids.insert(object.guid);
    }
    // As many distinct GUIDs as objects means no GUID repeats.
    EXPECT_EQ(guids.size(), default_model().objects.size());
}

TEST(GeneratedModel, SeedChangesGuidsAndValuesNotTheShape) {
    const ifc::Model other = ifc::parse_model(ifc::generate_model({24, 2}));
    const ifc::Model& model = default_model();
    ASSERT_EQ(other.objects.size(), model.objects.size());
    // The seed changes GUIDs and property values but not the number of objects or their names.
    EXPECT_NE(other.objects[0].guid, model.objects[0].guid);
    EXPECT_EQ(other.objects[5].name, model.objects[5].name);
    EXPECT_FALSE(other.property_sets == model.property_sets);
}

TEST(Guid, EncodesThe128BitsFromTheTop) {
    // All-zero input gives all '0'. All ones gives '3' (the top two bits) followed by '$', the
    // last symbol of the alphabet. (0,1) sets only the last character.
    EXPECT_EQ(ifc::make_ifc_guid(0, 0), "0000000000000000000000");
    EXPECT_EQ(ifc::make_ifc_guid(~0ULL, ~0ULL), "3$$$$$$$$$$$$$$$$$$$$$");
    EXPECT_EQ(ifc::make_ifc_guid(0, 1), "0000000000000000000001");
    EXPECT_EQ(ifc::make_ifc_guid(1, 0), "00000000000G0000000000");  // bit 64 sits in the 12th character
    EXPECT_EQ(ifc::make_ifc_guid(0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL), "018qLdYQlDx$xSkfXsL38G");
}

}  // namespace
