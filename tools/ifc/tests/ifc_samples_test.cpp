// The public sample models: counts, decoded texts and links as a real IFC
// reader finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "ifc_model.h"
#include "model_test_support.h"

namespace {

using ifc::ValueKind;
using ifc_test::show;

// Joins the sample folder and a relative name with a forward slash, so "xbim/CPM.ifc" becomes
// IFC_SAMPLES_DIR followed by "/xbim/CPM.ifc"; whether the file exists is left to read_model.
std::string sample(const std::string& name) { return std::string(IFC_SAMPLES_DIR) + "/" + name; }

// Each test that reads a sample uses this as its first statement. When the folder is not a
// directory, the test is reported as skipped rather than failed, and the message names the folder.
// The macro has no trailing semicolon, so the call site supplies it.
#define SKIP_WITHOUT_SAMPLES()                                                              \
    if (!std::filesystem::is_directory(IFC_SAMPLES_DIR)) GTEST_SKIP() << "samples folder absent, skipped (" \
                                                                     << IFC_SAMPLES_DIR << ")"

// One row of the sample table: the file path relative to the sample folder, the exact string
// expected in Model::schema, and two expected counts.
struct SampleCase {
    const char* file;
    const char* schema;
    std::size_t objects;         // instances of IfcRoot subtypes
    std::size_t single_values;   // distinct IfcPropertySingleValue reached through sets
};

// Makes gtest name each parameter by its file in test names and reports, instead of dumping the
// struct's bytes.
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.file; }

class Samples : public testing::TestWithParam<SampleCase> {};

// Checks the schema and the object count first. It then counts distinct non-quantity property step
// ids over all sets. Last, it checks that every entry of model.property_sets is listed by at least
// one object.
TEST_P(Samples, CountsMatchTheTable) {
    SKIP_WITHOUT_SAMPLES();
    const SampleCase& c = GetParam();
    const ifc::Model model = ifc::read_model(sample(c.file));
    EXPECT_EQ(model.schema, c.schema);
    EXPECT_EQ(model.objects.size(), c.objects);
    std::set<std::uint64_t> single_values;
    for (const auto& set : model.property_sets) {
        for (const auto& property : set.properties) {
            // Properties whose IFC type starts with IFCQUANTITY are left out. Keying by step_id
            // counts a property instance once even when several sets hold it.
            if (!property.ifc_type.starts_with("IFCQUANTITY")) single_values.insert(property.step_id);
        }
    }
    EXPECT_EQ(single_values.size(), c.single_values);
    // Every set is reached by some object.
    std::vector<bool> used(model.property_sets.size());
    for (const auto& object : model.objects) {
        for (std::size_t set : object.property_sets) {
            // Stops the test before an index past the end of the set list could be written.
            ASSERT_LT(set, used.size());
            used[set] = true;
        }
    }
    // Any false left in used marks a set that no object lists.
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

// AC20-FZK-Haus.ifc holds 4,451 single values; 20 of them describe materials
// (IfcMaterialProperties), which no object's property set reaches.
INSTANTIATE_TEST_SUITE_P(Files, Samples,
                         testing::Values(SampleCase{"xbim/4walls1floorSite.ifc", "IFC2X3", 117, 99},
                                         SampleCase{"xbim/CPM.ifc", "IFC2X3", 1023, 421},
                                         SampleCase{"web-ifc/AC20-FZK-Haus.ifc", "IFC4", 1304, 4451 - 20}));

// Linear search over every property of every set. It returns the first property whose name is
// exactly equal, leading spaces included, or nullptr. The pointer is valid only while the model
// lives.
const ifc::Property* find_property(const ifc::Model& model, const std::u16string& name) {
    for (const auto& set : model.property_sets) {
        for (const auto& property : set.properties) {
            if (property.name == name) return &property;
        }
    }
    return nullptr;
}

TEST(SampleValues, WallOf4WallsHasItsSetsInRelationshipOrder) {
    SKIP_WITHOUT_SAMPLES();
    const ifc::Model model = ifc::read_model(sample("xbim/4walls1floorSite.ifc"));
    // The wall is found by its GlobalId; the assertion below stops the test if it is absent.
    const ifc::Object* wall = ifc::find_object(model, "3PB9xD$H12d9JE$nx254cN");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->entity, "IFCWALLSTANDARDCASE");
    EXPECT_EQ(show(wall->name), "Basic Wall:Cav - 102 75i 100 p - Lwt:217140");
    // At least three sets are required so that the three index checks below stay in range.
    ASSERT_GE(wall->property_sets.size(), 3u);
    EXPECT_EQ(model.property_sets[wall->property_sets[0]].name, u"Constraints");
    EXPECT_EQ(model.property_sets[wall->property_sets[1]].name, u"Structural");
    EXPECT_EQ(model.property_sets[wall->property_sets[2]].name, u"Dimensions");
    const ifc::Property* above_ground = find_property(model, u"AboveGround");  // IFCLOGICAL(.U.)
    ASSERT_NE(above_ground, nullptr);
    // The unknown logical is kept as kind other, not boolean, with its STEP type name kept in
    // ifc_type.
    EXPECT_EQ(above_ground->kind, ValueKind::other);
    EXPECT_EQ(above_ground->ifc_type, "IFCLOGICAL");
}

TEST(SampleValues, CpmDecodesLatin1EscapesAndDoubledQuotes) {
    SKIP_WITHOUT_SAMPLES();
    const ifc::Model model = ifc::read_model(sample("xbim/CPM.ifc"));
    const ifc::Property* axis = find_property(model, u"Linea di ubicazione");
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->kind, ValueKind::text);
    // The STEP literal writes the apostrophe as a doubled quote, and decoding must give back a
    // single one.
    EXPECT_EQ(show(axis->text), "Linea d'asse del muro");
    bool found_accent = false;
    for (const auto& set : model.property_sets) {
        // Scanning continues after a match; the || only skips the comparison once found_accent is
        // true.
        found_accent = found_accent || set.name == u"Propriet\u00E0 analitiche";
    }
    EXPECT_TRUE(found_accent);
}

TEST(SampleValues, FzkHausDecodesUtf16EscapesAndKeepsLeadingSpaces) {
    SKIP_WITHOUT_SAMPLES();
    const ifc::Model model = ifc::read_model(sample("web-ifc/AC20-FZK-Haus.ifc"));
    const ifc::Property* protected_ = find_property(model, u"Gesch\u00FCtzt");
    ASSERT_NE(protected_, nullptr);
    EXPECT_EQ(protected_->kind, ValueKind::boolean);
    // A boolean property keeps its value in number, so false is expected as 0.
    EXPECT_EQ(protected_->number, 0);
    // The five leading spaces are part of the name, and find_property compares names exactly, so a
    // reader that trimmed names would fail this lookup.
    const ifc::Property* line_type = find_property(model, u"     Linientyp unter Einsetzgescho\u00DF");
    ASSERT_NE(line_type, nullptr);
    EXPECT_EQ(line_type->kind, ValueKind::real);
    EXPECT_EQ(line_type->number, 4.0);
    std::size_t empty_labels = 0;
    for (const auto& set : model.property_sets) {
        for (const auto& property : set.properties) {
            // Counts IFCLABEL properties decoded as empty text. An empty label literal must still
            // give kind text with an empty string, and at least one such label must exist in this
            // sample.
            empty_labels += property.ifc_type == "IFCLABEL" && property.kind == ValueKind::text && property.text.empty();
        }
    }
    EXPECT_GT(empty_labels, 0u);
}

}  // namespace
