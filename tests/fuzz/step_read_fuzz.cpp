// Fuzz target: the viewer simulator's IFC reader (tools/ifc) on any bytes, as
// it opens files from outside. A file it cannot read must end in
// ifc::ReadError; anything else (a crash, another exception, a sanitizer
// report) is a finding. A model it reads must hold every object's sets.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "ifc_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const ifc::Model model = ifc::parse_model(text);
        for (const ifc::Object& object : model.objects)
            for (std::size_t set : object.property_sets) CHECK(set < model.property_sets.size());
    } catch (const ifc::ReadError&) {
        // a file that is not STEP, or not IFC: reported, not a fault
    }
    return 0;
}
