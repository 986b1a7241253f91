// Reads the objects and property sets of an IFC model (IFC2X3, IFC4; STEP
// physical file) into plain values, for the viewer simulator and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ifc {

// The numbers match the viewer's property type codes.
enum class ValueKind : std::uint32_t { text = 0, real = 1, integer = 2, boolean = 3, other = 4 };

// One property of a set.
//  text     IfcLabel, IfcText, IfcIdentifier, IfcDescriptiveMeasure, the
//           date/time strings (IfcDate, IfcDateTime, IfcTime, IfcDuration),
//           IfcURIReference and the other string types -> `text`.
//  real     IfcReal and the real measures (IfcLengthMeasure, IfcAreaMeasure...),
//           and every quantity of an IfcElementQuantity -> `number`.
//  integer  IfcInteger, IfcCountMeasure, IfcTimeStamp and the other integer
//           types -> `number`.
//  boolean  IfcBoolean and IfcLogical: .T. -> 1, .F. -> 0 in `number`.
//           IfcLogical .U. (unknown) is neither, so it is `other`.
//  other    no NominalValue, .U., IfcBinary, list-valued types, and the
//           property kinds that carry no single value (enumerated, bounded,
//           list, table, reference, complex); `text` and `number` stay empty.
// A type name missing from the tables is judged by its literal: a string is
// text, a number with a decimal point real, one without integer, .T./.F.
// boolean.
struct Property {
    std::u16string name;
    ValueKind kind = ValueKind::other;
    std::u16string text;
    double number = 0;
    std::string ifc_type;  // upper case as in the file: "IFCLABEL"; for a quantity
                           // its entity ("IFCQUANTITYLENGTH"); for a property
                           // without a single value its entity; "" when no value
    std::uint64_t step_id = 0;  // added: the instance number (#id) in the file
    friend bool operator==(const Property&, const Property&) = default;  // added
};

struct PropertySet {
    std::u16string name;
    std::vector<Property> properties;  // in the order the set lists them
    // Added: the entity the set came from, "IFCPROPERTYSET" or
    // "IFCELEMENTQUANTITY", and its instance number.
    std::string entity;
    std::uint64_t step_id = 0;
    friend bool operator==(const PropertySet&, const PropertySet&) = default;  // added
};

// An instance of an IfcRoot subtype (products, spatial elements, relationships,
// property sets, types...), decided by its entity name.
struct Object {
    std::string guid;              // GlobalId as written (UTF-8 should it hold non-ASCII)
    std::string entity;            // upper case: "IFCWALLSTANDARDCASE"
    std::u16string name;           // Name attribute; empty when $
    std::vector<std::size_t> property_sets;  // indices into Model::property_sets,
                                             // in the order of the relationships
    std::uint64_t step_id = 0;     // added: the instance number (#id) in the file
    friend bool operator==(const Object&, const Object&) = default;  // added
};

// Property sets reach an object through IfcRelDefinesByProperties
// (RelatedObjects -> RelatingPropertyDefinition; in IFC4 that may be a list).
// A type object (IfcWallType...) also gets the sets of its HasPropertySets,
// after those of relationships; occurrences do not inherit their type's sets.
// IfcPropertySet and IfcElementQuantity become sets; other definitions
// (IfcDoorLiningProperties...) are left out.
struct Model {
    std::string schema;            // FILE_SCHEMA, e.g. "IFC2X3", "IFC4"
    std::vector<Object> objects;   // in file order
    // Each set once (objects that share a set share its index), in the order
    // first reached: relationships in file order, then type objects in file order.
    std::vector<PropertySet> property_sets;
    friend bool operator==(const Model&, const Model&) = default;  // added
};

class ReadError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ReadError: syntax errors name the line and the instance (#id).
// `path` is taken as UTF-8 when it is valid UTF-8, else in the system's
// narrow encoding (the ANSI code page on Windows).
Model read_model(const std::string& path);
Model read_model(const std::u16string& path);  // added: any file name on Windows
Model parse_model(std::string_view step_text);

// Added: the object with this GlobalId, or nullptr (linear search).
const Object* find_object(const Model& model, std::string_view guid);

}  // namespace ifc
