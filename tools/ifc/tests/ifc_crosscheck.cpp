// Loads models with IFC++ and with ifc_model and compares what both find:
// the objects (GUID, entity, name), the property sets of each object in
// order, and every property's name, kind and value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fenwa_utf8.h"
#include "ifc_generator.h"
#include "ifc_model.h"
#include "ifcpp/model/BuildingModel.h"
#include "ifcpp/reader/ReaderSTEP.h"
#include "ifcpp_classes.h"

namespace {

using ifc::ValueKind;

// What one reader saw, keyed by instance number, in plain UTF-8.
struct SeenProperty {
    std::string name;
    // A reader leaves kind as other when it finds no value or a value type it does not map, and
    // text and number then keep their defaults, so both sides must agree on those defaults as
    // well.
    ValueKind kind = ValueKind::other;
    std::string text;
    // Reals and integers are both held as double, and booleans as 1 or 0.
    double number = 0;
    // Upper-case class name of the value, or of the property or quantity itself when it has no
    // single value; empty when the value is absent.
    std::string ifc_type;
};
struct SeenSet {
    std::string name;
    std::vector<SeenProperty> properties;
};
struct SeenObject {
    std::string guid;
    std::string entity;
    std::string name;
    std::vector<std::uint64_t> sets;  // instance numbers of its sets, in order
};
struct Seen {
    // Sets are kept apart from objects because several objects can share one set; an object refers
    // to its sets by instance number.
    std::map<std::uint64_t, SeenObject> objects;
    std::map<std::uint64_t, SeenSet> sets;
};

std::string upper(std::string text) {
    // Upper-cases byte by byte so IFC++ class names compare with ifc_model's upper-case entity
    // names; the cast to unsigned char keeps bytes of 0x80 and above defined for toupper.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---- ifc_model's view ----------------------------------------------------

Seen seen_by_reader(const ifc::Model& model) {
    Seen seen;
    for (const auto& object : model.objects) {
        // ifc_model's objects hold indices into model.property_sets; they are turned into instance
        // numbers here, which is how the IFC++ side names sets.
        SeenObject& out = seen.objects[object.step_id];
        out = {object.guid, object.entity, fenwa_utf8::utf16_to_utf8(object.name), {}};
        for (std::size_t set : object.property_sets) out.sets.push_back(model.property_sets[set].step_id);
    }
    for (const auto& set : model.property_sets) {
        SeenSet& out = seen.sets[set.step_id];
        out.name = fenwa_utf8::utf16_to_utf8(set.name);
        for (const auto& p : set.properties) {
            out.properties.push_back({fenwa_utf8::utf16_to_utf8(p.name), p.kind, fenwa_utf8::utf16_to_utf8(p.text), p.number, p.ifc_type});
        }
    }
    return seen;
}

// ---- IFC++'s view ----------------------------------------------------------

// IFC++ keeps text in wchar_t (UTF-32 here) and leaves a doubled quote and a
// doubled backslash as they are in the file; each stands for one character.
std::string text_of(const std::wstring& text) {
    // Code points at or above 0x10000 become a surrogate pair: for 0x1F600, 0xF600 >> 10 is 0x3D,
    // giving 0xD83D, and 0xF600 & 0x3FF is 0x200, giving 0xDE00; smaller code points become one
    // unit.
    std::u16string utf16;
    for (wchar_t c : text) {
        char32_t cp = static_cast<char32_t>(c);
        if (cp >= 0x10000) {
            utf16.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            utf16.push_back(static_cast<char16_t>(cp));
        }
    }
    std::string doubled = fenwa_utf8::utf16_to_utf8(utf16);
    std::string out;
    for (std::size_t i = 0; i < doubled.size(); ++i) {
        out.push_back(doubled[i]);
        // Keeps the first of a doubled quote or backslash and steps past its partner, so O''Neill
        // becomes O'Neill and four quotes in a row become two.
        if ((doubled[i] == '\'' || doubled[i] == '\\') && i + 1 < doubled.size() && doubled[i + 1] == doubled[i]) ++i;
    }
    return out;
}

template <class Text>
std::string text_of(const shared_ptr<Text>& text) {
    // A missing attribute gives an empty string, which matches an empty name on the ifc_model
    // side.
    return text ? text_of(text->m_value) : std::string();
}

SeenProperty value_seen(const shared_ptr<IfcValue>& value) {
    SeenProperty seen;
    if (!value) return seen;
    BuildingObject* object = value.get();
    // Set before the type checks, so a value whose kind is not mapped still reports its type.
    seen.ifc_type = upper(object->className());
// Each check tries one IFC++ class and returns at the first match; the list macros from
// ifcpp_classes.h apply the checks to their classes, text first, then reals, then integers.
#define IFCPP_TEXT(T)                                     \
    if (auto* v = dynamic_cast<T*>(object)) {              \
        seen.kind = ValueKind::text;                      \
        seen.text = text_of(v->m_value);                  \
        return seen;                                      \
    }
#define IFCPP_NUMBER(T, KIND)                              \
    if (auto* v = dynamic_cast<T*>(object)) {              \
        seen.kind = KIND;                                 \
        seen.number = static_cast<double>(v->m_value);    \
        return seen;                                      \
    }
#define IFCPP_REAL(T) IFCPP_NUMBER(T, ValueKind::real)
#define IFCPP_INTEGER(T) IFCPP_NUMBER(T, ValueKind::integer)
    IFCPP_TEXT_TYPES(IFCPP_TEXT)
    IFCPP_REAL_TYPES(IFCPP_REAL)
    IFCPP_INTEGER_TYPES(IFCPP_INTEGER)
    IFCPP_REAL(IfcNumericMeasure)  // NUMBER, though IFC++ keeps an int
#undef IFCPP_TEXT
#undef IFCPP_NUMBER
#undef IFCPP_REAL
#undef IFCPP_INTEGER
    if (auto* v = dynamic_cast<IfcBoolean*>(object)) {
        seen.kind = ValueKind::boolean;
        seen.number = v->m_value ? 1 : 0;
    } else if (auto* v = dynamic_cast<IfcLogical*>(object)) {
        if (v->m_value != LOGICAL_UNKNOWN) {
            seen.kind = ValueKind::boolean;
            seen.number = v->m_value == LOGICAL_TRUE ? 1 : 0;
        }
    } else if (!dynamic_cast<IfcBinary*>(object)) {
        ADD_FAILURE() << "the cross-check does not know IFC++'s " << object->className();
    }
    return seen;
}

SeenProperty property_seen(const shared_ptr<IfcProperty>& property) {
    SeenProperty seen;
    // Only a single value carries a value; for other property classes, such as an enumerated
    // value, the kind stays other and the property's own class is the type.
    if (auto single = dynamic_pointer_cast<IfcPropertySingleValue>(property)) {
        seen = value_seen(single->m_NominalValue);
    } else {
        seen.ifc_type = upper(property->className());
    }
    // The name is set after the value is copied in, so the copy cannot overwrite it.
    seen.name = text_of(property->m_Name);
    return seen;
}

template <class Measure>
SeenProperty quantity(const shared_ptr<Measure>& value) {
    SeenProperty seen;
    // A missing measure leaves kind other and number 0.
    if (value) {
        // Every quantity reads as real, counts included, which is how ifc_model reports
        // quantities.
        seen.kind = ValueKind::real;
        seen.number = static_cast<double>(value->m_value);
    }
    return seen;
}

SeenProperty quantity_seen(const shared_ptr<IfcPhysicalQuantity>& q) {
    SeenProperty seen;
    if (auto v = dynamic_pointer_cast<IfcQuantityLength>(q)) seen = quantity(v->m_LengthValue);
    else if (auto v = dynamic_pointer_cast<IfcQuantityArea>(q)) seen = quantity(v->m_AreaValue);
    else if (auto v = dynamic_pointer_cast<IfcQuantityVolume>(q)) seen = quantity(v->m_VolumeValue);
    else if (auto v = dynamic_pointer_cast<IfcQuantityCount>(q)) seen = quantity(v->m_CountValue);
    else if (auto v = dynamic_pointer_cast<IfcQuantityWeight>(q)) seen = quantity(v->m_WeightValue);
    else if (auto v = dynamic_pointer_cast<IfcQuantityTime>(q)) seen = quantity(v->m_TimeValue);
    // Name and type are filled for every quantity, even for a class not listed above, which then
    // keeps kind other.
    seen.name = text_of(q->m_Name);
    seen.ifc_type = upper(q->className());
    return seen;
}

// The set's instance number if it is one that ifc_model shows, else 0.
std::uint64_t add_set(Seen& seen, const shared_ptr<IfcPropertySetDefinition>& definition) {
    // A null definition, or one that is neither a property set nor an element quantity (door
    // lining properties, for example), gives 0, which link ignores.
    if (!definition) return 0;
    SeenSet set;
    if (auto properties = dynamic_pointer_cast<IfcPropertySet>(definition)) {
        for (const auto& p : properties->m_HasProperties) {
            if (p) set.properties.push_back(property_seen(p));
        }
    } else if (auto quantities = dynamic_pointer_cast<IfcElementQuantity>(definition)) {
        for (const auto& q : quantities->m_Quantities) {
            if (q) set.properties.push_back(quantity_seen(q));
        }
    } else {
        return 0;
    }
    set.name = text_of(definition->m_Name);
    // A set reached through several relations is rebuilt each time and its entry replaced with the
    // same content.
    seen.sets[static_cast<std::uint64_t>(definition->m_entity_id)] = std::move(set);
    return static_cast<std::uint64_t>(definition->m_entity_id);
}

Seen seen_by_ifcpp(const shared_ptr<BuildingModel>& model) {
    Seen seen;
    const auto& entities = model->getMapIfcEntities();  // by instance number, which is file order here
    // First pass: every IfcRoot instance is an object, property sets and relationships included,
    // as ifc_model lists them too.
    for (const auto& [id, entity] : entities) {
        if (auto root = dynamic_pointer_cast<IfcRoot>(entity)) {
            seen.objects[static_cast<std::uint64_t>(id)] = {text_of(root->m_GlobalId), upper(root->className()),
                                                            text_of(root->m_Name), {}};
        }
    }
    // Appends in call order, so an object's sets run in relation order, then in list order within
    // a relation, and then its type's HasPropertySets; expect_same compares these vectors exactly.
    auto link = [&](const shared_ptr<BuildingEntity>& object, std::uint64_t set) {
        if (object && set) seen.objects[static_cast<std::uint64_t>(object->m_entity_id)].sets.push_back(set);
    };
    for (const auto& [id, entity] : entities) {
        auto relation = dynamic_pointer_cast<IfcRelDefinesByProperties>(entity);
        if (!relation) continue;
        std::vector<std::uint64_t> sets;
        const auto& definition = relation->m_RelatingPropertyDefinition;
        // A relation can point at a list of sets instead of one set; the items keep their list
        // order.
        if (auto list = dynamic_pointer_cast<IfcPropertySetDefinitionSet>(definition)) {
            for (const auto& item : list->m_vec) sets.push_back(add_set(seen, item));
        } else {
            sets.push_back(add_set(seen, dynamic_pointer_cast<IfcPropertySetDefinition>(definition)));
        }
        for (const auto& object : relation->m_RelatedObjects) {
            for (std::uint64_t set : sets) link(object, set);
        }
    }
    // This third pass runs after every relation is handled, so a type object's own sets follow any
    // set that a relation links to it.
    for (const auto& [id, entity] : entities) {
        if (auto type = dynamic_pointer_cast<IfcTypeObject>(entity)) {
            for (const auto& definition : type->m_HasPropertySets) link(type, add_set(seen, definition));
        }
    }
    return seen;
}

struct IfcppLoad {
    // load_with_ifcpp keeps this in a unique_ptr, so the address it hands to IFC++ as callback
    // context stays fixed.
    shared_ptr<BuildingModel> model = std::make_shared<BuildingModel>();
    std::vector<std::string> problems;  // IFC++'s warnings and errors
};

void on_ifcpp_message(void* context, shared_ptr<StatusCallback::Message> message) {
    // Other message types are ignored; only warnings and errors count as problems.
    if (message->m_message_type == StatusCallback::MESSAGE_TYPE_WARNING ||
        message->m_message_type == StatusCallback::MESSAGE_TYPE_ERROR) {
        static_cast<IfcppLoad*>(context)->problems.push_back(text_of(message->m_message_text));
    }
}

// IFC++ reads nothing without an en_US.UTF-8 locale installed, and says so
// only to a callback with a context.
std::unique_ptr<IfcppLoad> load_with_ifcpp(const std::string& path, std::string* content) {
    auto load = std::make_unique<IfcppLoad>();
    auto reader = std::make_shared<ReaderSTEP>();
    reader->setMessageCallBack(load.get(), &on_ifcpp_message);
    // With content, the string is parsed and path is not used; otherwise each byte of path becomes
    // one wchar_t.
    if (content) {
        reader->loadModelFromString(*content, load->model);
    } else {
        reader->loadModelFromFile(std::wstring(path.begin(), path.end()), load->model);
    }
    return load;
}

void expect_same(const Seen& ifcpp, const Seen& ours) {
    std::size_t compared_properties = 0;
    // IFC++'s objects drive this loop and ours drive the next one, so an object seen by only one
    // reader is reported from whichever side has it.
    for (const auto& [id, theirs] : ifcpp.objects) {
        SCOPED_TRACE("#" + std::to_string(id) + " " + theirs.entity + " " + theirs.guid);
        auto it = ours.objects.find(id);
        // ASSERT returns from expect_same at the first object that ifc_model lacks.
        ASSERT_NE(it, ours.objects.end()) << "IFC++ sees an object that ifc_model does not";
        const SeenObject& mine = it->second;
        EXPECT_EQ(mine.guid, theirs.guid);
        EXPECT_EQ(mine.entity, theirs.entity);
        EXPECT_EQ(mine.name, theirs.name);
        EXPECT_EQ(mine.sets, theirs.sets);
    }
    for (const auto& [id, mine] : ours.objects) {
        EXPECT_TRUE(ifcpp.objects.count(id)) << "#" << id << " " << mine.entity << ": IFC++ does not see this object";
    }
    // Equal counts, together with at() below (which throws, and so fails the test, for a set that
    // IFC++ has and ours lacks), mean both maps hold the same keys.
    ASSERT_EQ(ours.sets.size(), ifcpp.sets.size());
    for (const auto& [id, theirs] : ifcpp.sets) {
        SCOPED_TRACE("set #" + std::to_string(id) + " " + theirs.name);
        const SeenSet& mine = ours.sets.at(id);
        EXPECT_EQ(mine.name, theirs.name);
        // Properties are paired by position, so the lengths must match first.
        ASSERT_EQ(mine.properties.size(), theirs.properties.size());
        for (std::size_t i = 0; i < mine.properties.size(); ++i) {
            const SeenProperty& a = mine.properties[i];
            const SeenProperty& b = theirs.properties[i];
            SCOPED_TRACE("property " + b.name);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.ifc_type, b.ifc_type);
            if (a.ifc_type == "IFCQUANTITYCOUNT") {
                EXPECT_EQ(std::trunc(a.number), b.number);  // IFC++ keeps counts as int
            } else {
                EXPECT_EQ(a.number, b.number);
            }
            ++compared_properties;
        }
        // Stops after the first set that has a failure, or after any earlier failure in the test,
        // to keep the output short; the summary line is then not printed.
        if (testing::Test::HasFailure()) return;
    }
    std::printf("    compared %zu objects, %zu sets, %zu properties\n", ifcpp.objects.size(), ifcpp.sets.size(),
                compared_properties);
}

std::string sample(const std::string& name) { return std::string(IFC_SAMPLES_DIR) + "/" + name; }

class CrossCheckSamples : public testing::TestWithParam<const char*> {};

TEST_P(CrossCheckSamples, IfcppAndIfcModelSeeTheSameModel) {
    // The sample files are optional; without their folder the test is skipped rather than failed.
    if (!std::filesystem::is_directory(IFC_SAMPLES_DIR)) {
        GTEST_SKIP() << "samples folder absent, skipped (" << IFC_SAMPLES_DIR << ")";
    }
    const std::string path = sample(GetParam());
    auto load = load_with_ifcpp(path, nullptr);
    ASSERT_GT(load->model->getMapIfcEntities().size(), 0u)
        << "IFC++ read nothing from " << path << " (is the en_US.UTF-8 locale installed?)";
    expect_same(seen_by_ifcpp(load->model), seen_by_reader(ifc::read_model(path)));
}

INSTANTIATE_TEST_SUITE_P(Files, CrossCheckSamples,
                         testing::Values("xbim/4walls1floorSite.ifc", "xbim/CPM.ifc", "web-ifc/AC20-FZK-Haus.ifc"));

TEST(CrossCheckGenerated, IfcppReadsTheGeneratedModelCleanlyAndAlike) {
    // 300 elements with seed 9. ifc_model parses the text directly and IFC++ gets it as a string,
    // so no file is written.
    std::string text = ifc::generate_model({300, 9});
    const ifc::Model model = ifc::parse_model(text);
    auto load = load_with_ifcpp("", &text);
    ASSERT_GT(load->model->getMapIfcEntities().size(), 0u) << "IFC++ read nothing (is the en_US.UTF-8 locale installed?)";
    // Any warning or error from IFC++ fails the test; the message is built only when problems is
    // not empty, so front() has an element.
    EXPECT_TRUE(load->problems.empty()) << load->problems.size() << " problems, first: " << load->problems.front();
    expect_same(seen_by_ifcpp(load->model), seen_by_reader(model));
}

}  // namespace
