// Reading objects, property sets and values; errors name their place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ifc_model.h"
#include "model_test_support.h"

namespace {

using ifc::ValueKind;
using ifc_test::show;

// IFC_FIXTURE_DIR comes from the build as a define.
const std::string fixture = std::string(IFC_FIXTURE_DIR) + "/property_kinds.ifc";

const ifc::Model& fixture_model() {
    // Read once and shared by every test in this file.
    static const ifc::Model model = ifc::read_model(fixture);
    return model;
}

// Returns the first set with this name; if there is none it throws, which gtest reports as a
// failure of the calling test.
const ifc::PropertySet& set_named(const ifc::Model& model, const std::u16string& name) {
    for (const auto& set : model.property_sets) {
        if (set.name == name) return set;
    }
    throw std::runtime_error("no set " + show(name));
}

TEST(Fixture, ObjectsAreTheRootInstancesInFileOrder) {
    const ifc::Model& model = fixture_model();
    EXPECT_EQ(model.schema, "IFC2X3");
    struct Expected {
        std::uint64_t id;
        const char* guid;
        const char* entity;
        std::u16string name;
    };
    // Names are expected with their escapes decoded, and entity names upper-cased whatever case
    // the file uses; sets and relationships count as objects too.
    const std::vector<Expected> expected = {
        {1, "0YvctVUKr0kugbFTf53O9L", "IFCPROJECT", u"Project"},
        {2, "2O2Fr$t4X7Zf8NOew3FLOH", "IFCWALLSTANDARDCASE", u"Wall; /* not a comment */ it's"},
        {3, "1hOSvn6df7F8_7GcBWlR72", "IFCDOOR", u"T\u00FCr 1"},  // written "IfcDoor", over three lines
        {30, "3Fv1k9s8z0xOqJ7f3kQeQn", "IFCPROPERTYSET", u"Second"},
        {31, "1cJx3lQyH1Ygk8i6Oc6xYb", "IFCPROPERTYSET", u"First"},
        {32, "0PmFQHfDT3JuNMb8LVmx6w", "IFCELEMENTQUANTITY", u"Quantities"},
        {35, "2y5ABpqsT7dOPq2n5OT7fS", "IFCDOORLININGPROPERTIES", u"Lining"},
        {36, "0kVJxSTAn4FfCbYVWBdWoa", "IFCPROPERTYSET", u"Shared"},
        {40, "2lKq71D2jBhe$fFfcfsEzL", "IFCRELDEFINESBYPROPERTIES", u""},
        {41, "3l0Zq9aEfEiQYpaOsoeRpz", "IFCRELDEFINESBYPROPERTIES", u""},
        {42, "1J2x6WlSL6uhKq3a0Vd4cM", "IFCRELDEFINESBYPROPERTIES", u""},
        {43, "0U3d0Qm1f3WOO$9W3cd6Mq", "IFCRELDEFINESBYPROPERTIES", u""},
        {60, "2ZrQeFq_L5Mv1Fy6xK3p$h", "IFCDOORSTYLE", u"Door style"},
    };  // not #10 (a property with a 22-character name), #50 (a material), #51 (a unit)
    // The count is checked with ASSERT before the loop indexes both vectors.
    ASSERT_EQ(model.objects.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.objects[i].step_id, expected[i].id);
        EXPECT_EQ(model.objects[i].guid, expected[i].guid);
        EXPECT_EQ(model.objects[i].entity, expected[i].entity);
        // show turns UTF-16 text into something a failure message can print.
        EXPECT_EQ(show(model.objects[i].name), show(expected[i].name));
    }
}

TEST(Fixture, SetsFollowTheRelationshipsAndAreSharedByIndex) {
    const ifc::Model& model = fixture_model();
    std::vector<std::u16string> names;
    for (const auto& set : model.property_sets) names.push_back(set.name);
    // First is linked before Second though it comes later in the file; the
    // door lining definition is not a set; a list of sets keeps its order.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Second", u"Shared", u"Quantities"}));
    const auto& wall = *ifc::find_object(model, "2O2Fr$t4X7Zf8NOew3FLOH");
    const auto& door = *ifc::find_object(model, "1hOSvn6df7F8_7GcBWlR72");
    const auto& style = *ifc::find_object(model, "2ZrQeFq_L5Mv1Fy6xK3p$h");
    // Indices into model.property_sets: the wall gets all four in link order, and the door reuses
    // 2 and 3, so a shared set is stored only once.
    EXPECT_EQ(wall.property_sets, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(door.property_sets, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(style.property_sets, (std::vector<std::size_t>{2}));  // its HasPropertySets
    // The set First is also an object, but no relation gives it sets of its own.
    EXPECT_TRUE(ifc::find_object(model, "1cJx3lQyH1Ygk8i6Oc6xYb")->property_sets.empty());
    EXPECT_EQ(ifc::find_object(model, "no such guid"), nullptr);
}

// Expected kind, text, number and type for one property, found by set name and property name.
struct KindCase {
    std::u16string set;
    std::u16string name;
    ValueKind kind;
    std::u16string text;
    double number;
    const char* ifc_type;
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << show(c.set) << "/" << show(c.name); }

class FixtureKinds : public testing::TestWithParam<KindCase> {};

TEST_P(FixtureKinds, PropertyHasItsKindAndValue) {
    const KindCase& c = GetParam();
    const ifc::PropertySet& set = set_named(fixture_model(), c.set);
    const ifc::Property* found = nullptr;
    // The loop does not stop at a match, so the last property with the name is the one checked.
    for (const auto& property : set.properties) {
        if (property.name == c.name) found = &property;
    }
    ASSERT_NE(found, nullptr) << show(c.name);
    EXPECT_EQ(found->kind, c.kind);
    EXPECT_EQ(show(found->text), show(c.text));
    EXPECT_EQ(found->number, c.number);
    EXPECT_EQ(found->ifc_type, c.ifc_type);
}

// A count measure reads as integer but a count quantity as real. An unknown logical, a missing
// value (with an empty type) and a property that is not a single value read as other. A type name
// the reader does not list still gives text.
INSTANTIATE_TEST_SUITE_P(
    Values, FixtureKinds,
    testing::Values(
        KindCase{u"First", u"Label", ValueKind::text, u"Gescho\u00DF S\u00FCd", 0, "IFCLABEL"},
        KindCase{u"First", u"Text", ValueKind::text, u"C:\\plans\nline 2", 0, "IFCTEXT"},
        KindCase{u"First", u"Identifier", ValueKind::text, u"W-01", 0, "IFCIDENTIFIER"},
        KindCase{u"First", u"Length", ValueKind::real, u"", 2.75, "IFCLENGTHMEASURE"},
        KindCase{u"First", u"Real", ValueKind::real, u"", -1.5e-3, "IFCREAL"},
        KindCase{u"First", u"Integer", ValueKind::integer, u"", -7, "IFCINTEGER"},
        KindCase{u"First", u"Count", ValueKind::integer, u"", 3, "IFCCOUNTMEASURE"},
        KindCase{u"Second", u"True", ValueKind::boolean, u"", 1, "IFCBOOLEAN"},
        KindCase{u"Second", u"False", ValueKind::boolean, u"", 0, "IFCLOGICAL"},
        KindCase{u"Second", u"Unknown", ValueKind::other, u"", 0, "IFCLOGICAL"},
        KindCase{u"Second", u"No value", ValueKind::other, u"", 0, ""},
        KindCase{u"Second", u"Enumerated", ValueKind::other, u"", 0, "IFCPROPERTYENUMERATEDVALUE"},
        KindCase{u"Second", u"Unlisted type", ValueKind::text, u"kept as text", 0, "IFCFUTURELABEL"},
        KindCase{u"Second", u"Time stamp", ValueKind::integer, u"", 1482339244, "IFCTIMESTAMP"},
        KindCase{u"Second", u"Date", ValueKind::text, u"2024-05-01T12:00:00", 0, "IFCDATETIME"},
        KindCase{u"Second", u"Descriptive", ValueKind::text, u"about 3 m", 0, "IFCDESCRIPTIVEMEASURE"},
        KindCase{u"Second", u"Empty", ValueKind::text, u"", 0, "IFCLABEL"},
        KindCase{u"Second", u"Enum literal", ValueKind::other, u"", 0, "IFCLABEL"},
        KindCase{u"Quantities", u"Width", ValueKind::real, u"", 0.24, "IFCQUANTITYLENGTH"},
        KindCase{u"Quantities", u"Panels", ValueKind::real, u"", 2, "IFCQUANTITYCOUNT"}));

TEST(Fixture, PropertiesKeepTheOrderOfTheSet) {
    const ifc::PropertySet& set = set_named(fixture_model(), u"Second");
    // The set has 11 properties, running from True to Enum literal in file order.
    ASSERT_EQ(set.properties.size(), 11u);
    EXPECT_EQ(set.properties.front().name, u"True");
    EXPECT_EQ(set.properties.back().name, u"Enum literal");
    // Each property keeps its own instance number.
    EXPECT_EQ(set.properties.front().step_id, 18u);
    EXPECT_EQ(set.entity, "IFCPROPERTYSET");
    EXPECT_EQ(set.step_id, 30u);
}

TEST(Fixture, ReadingTheFileEqualsParsingItsText) {
    // Read in binary so the bytes, line ends included, reach parse_model unchanged; equality shows
    // read_model gives the same result as parse_model on the file's text.
    std::ifstream in(fixture, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(ifc::parse_model(text.str()) == fixture_model());
}

TEST(Model, Ifc4ListOfSetsAndLowerCaseKeywords) {
    // The wall, both sets and the relation make 4 objects, and the single value #4 is not one. The
    // relation lists #3 before #2, so B gets index 0 and A index 1. +1.E2 reads as 100, and
    // ifcwall comes out upper-cased.
    const ifc::Model model = ifc::parse_model(
        "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC4'));ENDSEC;DATA;\n"
        "#1=ifcwall('1hOSvn6df7F8_7GcBWlR72',$,$,$,$,$,$,$,$);\n"
        "#2=IFCPROPERTYSET('1hOSvn6df7F8_7GcBWlR73',$,'A',$,(#4));\n"
        "#3=IFCPROPERTYSET('1hOSvn6df7F8_7GcBWlR74',$,'B',$,());\n"
        "#4=IFCPROPERTYSINGLEVALUE('P',$,IFCPOSITIVELENGTHMEASURE(+1.E2),$);\n"
        "#5=IFCRELDEFINESBYPROPERTIES('1hOSvn6df7F8_7GcBWlR75',$,$,$,(#1),(#3,#2));\n"
        "ENDSEC;END-ISO-10303-21;");
    EXPECT_EQ(model.schema, "IFC4");
    ASSERT_EQ(model.objects.size(), 4u);
    EXPECT_EQ(model.objects[0].entity, "IFCWALL");
    EXPECT_EQ(model.objects[0].name, u"");
    EXPECT_EQ(model.objects[0].property_sets, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(model.property_sets.size(), 2u);
    EXPECT_EQ(model.property_sets[0].name, u"B");
    EXPECT_TRUE(model.property_sets[0].properties.empty());
    ASSERT_EQ(model.property_sets[1].properties.size(), 1u);
    EXPECT_EQ(model.property_sets[1].properties[0].number, 100.0);
}

struct ErrorCase {
    const char* what;
    std::string text;
    std::vector<std::string> message_parts;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.what; }

class ReadErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReadErrors, NameWhatAndWhere) {
    const ErrorCase& c = GetParam();
    try {
        // Reaching the FAIL means no error was thrown; otherwise the message must contain every
        // part, in any order.
        ifc::parse_model(c.text);
        FAIL() << c.what << ": no error";
    } catch (const ifc::ReadError& error) {
        for (const std::string& part : c.message_parts) {
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
                << c.what << ": \"" << error.what() << "\" lacks \"" << part << "\"";
        }
    }
}

const std::string head = "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";  // 5 lines
const std::string tail = "ENDSEC;\nEND-ISO-10303-21;\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadErrors,
    testing::Values(
        ErrorCase{"not STEP", "hello world;", {"line 1", "ISO-10303-21"}},
        ErrorCase{"empty", "", {"ISO-10303-21"}},
        ErrorCase{"no DATA section", "ISO-10303-21;\nHEADER;\nENDSEC;\nEND-ISO-10303-21;\n", {"DATA"}},
        ErrorCase{"string not closed", head + "#1=IFCWALL('abc);\n" + tail, {"line 6", "string not closed"}},
        ErrorCase{"comment not closed", head + "/* open\n#1=IFCWALL('abc');\n", {"line 6", "comment"}},
        ErrorCase{"no ';'", head + "#1=IFCWALL('abc')", {"line 6", "';'"}},
        ErrorCase{"no '='", head + "#1 IFCWALL('abc');\n" + tail, {"line 6", "'='"}},
        ErrorCase{"no id", head + "IFCWALL('abc');\n" + tail, {"line 6", "#id"}},
        ErrorCase{"duplicate id", head + "#1=IFCA();\n#2=IFCB();\n#1=IFCC();\n" + tail, {"line 8", "#1", "twice"}},
        ErrorCase{"bad attribute list", head + "\n#7=IFCWALL('1hOSvn6df7F8_7GcBWlR72',,$);\n" + tail,
                  {"line 7", "#7 IFCWALL", "unexpected character ','"}},
        ErrorCase{"object without GlobalId", head + "#7=IFCWALL($,$,'x');\n" + tail, {"line 6", "#7", "GlobalId"}},
        ErrorCase{"bad escape in a name", head + "#7=IFCWALL('1hOSvn6df7F8_7GcBWlR72',$,'\\X2\\00F\\X0\\');\n" + tail,
                  {"line 6", "#7 IFCWALL", "\\X2\\"}},
        ErrorCase{"bad property reached through a set",
                  head + "#1=IFCWALL('1hOSvn6df7F8_7GcBWlR72',$,$);\n#2=IFCPROPERTYSET('1hOSvn6df7F8_7GcBWlR73',$,'S',$,(#3));\n"
                         "#3=IFCPROPERTYSINGLEVALUE('P',$,IFCREAL(1.5.),$);\n"
                         "#4=IFCRELDEFINESBYPROPERTIES('1hOSvn6df7F8_7GcBWlR74',$,$,$,(#1),#2);\n" + tail,
                  {"line 8", "#3 IFCPROPERTYSINGLEVALUE"}}));

// A UTF-8 name, a UTF-16 name, and a name in a single-byte code page (as a
// Windows program passes it) all reach the file.
TEST(ReadModel, NonAsciiFileNames) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ifc_model_test_names";
    // Works in a fresh folder under the system temp directory; the copies overwrite, so a rerun
    // after an aborted run still works.
    std::filesystem::create_directories(folder);
    const std::string utf8_name = folder.string() + "/Gescho\xC3\x9F.ifc";
    // Here ß is the single byte 0xDF, which is not valid UTF-8.
    const std::string latin1_name = folder.string() + "/Gescho\xDF.ifc";
    std::filesystem::copy_file(fixture, utf8_name, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(fixture, latin1_name, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(ifc::read_model(utf8_name) == fixture_model());
    EXPECT_TRUE(ifc::read_model(latin1_name) == fixture_model());
    // The same UTF-8 file reached through the UTF-16 overload of read_model.
    const std::u16string utf16_name = std::filesystem::path(utf8_name).u16string();
    EXPECT_TRUE(ifc::read_model(utf16_name) == fixture_model());
    // Removes the folder and both copies.
    std::filesystem::remove_all(folder);
}

TEST(ReadModel, MissingFileNamesThePath) {
    try {
        ifc::read_model("/no/such/dir/model.ifc");
        FAIL() << "no error";
    } catch (const ifc::ReadError& error) {
        // The error message must contain the path that could not be opened.
        EXPECT_NE(std::string(error.what()).find("/no/such/dir/model.ifc"), std::string::npos) << error.what();
    }
}

}  // namespace
