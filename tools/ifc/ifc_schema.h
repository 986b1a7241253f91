// What the reader knows of the IFC schemas: which entities are IfcRoot
// subtypes and what kind of value each defined type carries.
#pragma once

#include <optional>
#include <string_view>

#include "ifc_model.h"

namespace ifc {

// True for the upper-case name of an IfcRoot subtype of IFC2X3, IFC4 or IFC4X3.
bool is_root_entity(std::string_view upper_name);

// True for the IfcTypeObject subtypes among them (their 6th attribute lists
// their property sets).
bool is_type_object(std::string_view upper_name);

// The kind of value of a defined type by its upper-case name ("IFCLABEL"),
// or nullopt for a name the tables do not know.
std::optional<ValueKind> value_kind_of_type(std::string_view upper_name);

}  // namespace ifc
