// ifc-info [--object GUID] FILE...: what ifc_model reads from IFC files, and
// how long reading takes; with --object, that object's property sets.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fenwa_utf8.h"
#include "ifc_model.h"

namespace {

const char* kind_name(ifc::ValueKind kind) {
    switch (kind) {
        case ifc::ValueKind::text: return "text";
        case ifc::ValueKind::real: return "real";
        case ifc::ValueKind::integer: return "integer";
        case ifc::ValueKind::boolean: return "boolean";
        case ifc::ValueKind::other: return "other";
    }
    return "?";
}

// Totals are computed from the model alone, so the summary costs nothing in the timed read; the
// per-kind counts add up to the total property count.
void print_summary(const std::string& path, const ifc::Model& model, double milliseconds) {
    std::size_t properties = 0, links = 0;
    // by_kind is indexed by the ValueKind number (text 0, real 1, integer 2, boolean 3, other 4),
    // so the five slots and the printf order below depend on those values staying 0 to 4.
    std::size_t by_kind[5] = {};
    for (const auto& set : model.property_sets) {
        properties += set.properties.size();
        for (const auto& property : set.properties) ++by_kind[static_cast<std::size_t>(property.kind)];
    }
    // links counts object-to-set references, so one set shared by three objects adds 3 here but
    // only 1 to property_sets.size().
    for (const auto& object : model.objects) links += object.property_sets.size();
    std::printf("%s: %s, %zu objects, %zu property sets (%zu links), %zu properties "
                "(text %zu, real %zu, integer %zu, boolean %zu, other %zu), read in %.1f ms\n",
                path.c_str(), model.schema.c_str(), model.objects.size(), model.property_sets.size(), links,
                properties, by_kind[0], by_kind[1], by_kind[2], by_kind[3], by_kind[4], milliseconds);
}

void print_object(const ifc::Model& model, const ifc::Object& object) {
    std::printf("#%llu %s %s '%s'\n", static_cast<unsigned long long>(object.step_id), object.entity.c_str(),
                object.guid.c_str(), fenwa_utf8::utf16_to_utf8(object.name).c_str());
    // Each index points into model.property_sets; a set shared by several objects is printed in
    // full under each of them.
    for (std::size_t index : object.property_sets) {
        const ifc::PropertySet& set = model.property_sets[index];
        std::printf("  %s '%s'\n", set.entity.c_str(), fenwa_utf8::utf16_to_utf8(set.name).c_str());
        for (const auto& p : set.properties) {
            std::printf("    '%s' %s %s", fenwa_utf8::utf16_to_utf8(p.name).c_str(), kind_name(p.kind), p.ifc_type.c_str());
            if (p.kind == ifc::ValueKind::text) std::printf(" '%s'", fenwa_utf8::utf16_to_utf8(p.text).c_str());
            // Real, integer and boolean values print their number, a boolean as 1 or 0; %.17g
            // gives enough digits to reproduce the double exactly.
            if (p.kind != ifc::ValueKind::text && p.kind != ifc::ValueKind::other) std::printf(" %.17g", p.number);
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string guid;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A trailing --object with no GUID after it falls to the last branch and ends in the usage
        // message, as does any other argument starting with "--".
        if (arg == "--object" && i + 1 < argc) {
            guid = argv[++i];
        } else if (!arg.starts_with("--")) {
            paths.emplace_back(arg);
        } else {
            // Emptying the list makes the usage check below fire for any unknown option, even
            // after valid paths.
            paths.clear();
            break;
        }
    }
    if (paths.empty()) {
        std::fputs("usage: ifc-info [--object GUID] FILE...\n", stderr);
        return 2;
    }
    // The exit status is 0 only when every file was read and, with --object, every file held that
    // GUID; failures give 1 and bad usage 2.
    int status = 0;
    for (const std::string& path : paths) {
        try {
            const auto start = std::chrono::steady_clock::now();
            const ifc::Model model = ifc::read_model(path);
            // Only read_model is inside the timed span; printing is not counted.
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            print_summary(path, model, took.count());
            if (!guid.empty()) {
                const ifc::Object* object = ifc::find_object(model, guid);
                if (object) {
                    print_object(model, *object);
                } else {
                    std::printf("no object %s\n", guid.c_str());
                    status = 1;
                }
            }
        } catch (const ifc::ReadError& error) {
            // A ReadError is reported and the loop moves on to the next path; other exception
            // types are not caught here.
            std::fprintf(stderr, "ifc-info: %s\n", error.what());
            status = 1;
        }
    }
    return status;
}
