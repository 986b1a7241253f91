// Writes IFC4 building models for tests and benchmarks: project, site,
// building, storeys, and walls, doors, windows and slabs with property sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ifc_model.h"

namespace ifc {

struct GeneratorOptions {
    // Building elements (walls, doors, windows, slabs). The file also holds
    // the project, site, building, storeys, and a property set and its
    // relationship per element; up to 50 storeys, 12 elements each by default.
    std::size_t objects = 24;
    std::uint64_t seed = 1;  // GUIDs and property values follow from it
};

// The model as STEP text. The same options give the same bytes.
std::string generate_model(const GeneratorOptions& options);

struct GeneratedModel {
    std::string step_text;
    Model expected;  // what a reader must find in step_text
};
GeneratedModel generate_model_with_expectation(const GeneratorOptions& options);

// A 22-character IFC GlobalId (IFC base64 alphabet) for a 128-bit number.
std::string make_ifc_guid(std::uint64_t high, std::uint64_t low);

}  // namespace ifc
