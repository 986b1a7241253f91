/*
 * Builds an in-memory viewer and installs its answers into the viewer::p_* pointers. The
 * BenchViewer constructor stores itself in a file-wide pointer and aims each pointer at a static
 * member of BenchViewerCalls, which reads that object's GUIDs, selection and property records.
 * guid_of and calculate_object_id are inverse encodings of an object index, so each GUID handed
 * back maps to its own id. A second BenchViewer replaces the first in that pointer, and destroying
 * either clears it along with every p_* pointer.
 */
#include "tests/bench/bench_viewer.h"

#include <array>
#include <cstring>

#include "host/viewer_functions.h"

namespace bench {

namespace {

// Sixty-four digits, so each one carries six bits of the index.
constexpr char ifc_digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
constexpr char guid_prefix[] = "3cUkl32yn9qRSPvBZ";   // 17 characters; 5 more carry the index
constexpr std::size_t guid_length = 22;
// Five index digits hold 30 bits, so GUIDs are distinct only for indices below 2^30.
constexpr std::size_t index_digits = guid_length - (sizeof guid_prefix - 1);

// Maps a byte back to its digit value, with -1 for bytes outside the alphabet. It is built at
// compile time.
constexpr std::array<signed char, 256> digit_values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(ifc_digits[i])] = static_cast<signed char>(i);
    return values;
}();

BenchViewer* current = nullptr;

}  // namespace

std::string guid_of(std::size_t index)
{
    std::string guid(guid_prefix);
    // Writes the most significant digit first. Index 65 gives the digit values 0,0,0,1,1, so the
    // GUID ends in "00011".
    for (std::size_t d = index_digits; d-- > 0;)
        guid += ifc_digits[(index >> (6 * d)) & 63];
    return guid;
}

// The viewer's side of each call, as plain functions for the p_* pointers.
struct BenchViewerCalls {
    static viewer::Count get_selected(viewer::Handle, viewer::ObjectId* ids, viewer::Count capacity)
    {
        const auto& selection = current->selection;
        if (ids) {
            // Count-then-fill: with null ids it only reports the size. With a buffer it copies at
            // most capacity ids but still returns the full size.
            const std::size_t n = capacity < selection.size() ? capacity : selection.size();
            std::memcpy(ids, selection.data(), n * sizeof *ids);
        }
        return static_cast<viewer::Count>(selection.size());
    }

    static void get_object_info2(viewer::Handle, const viewer::ObjectId* ids, viewer::ObjectInfo2* out,
                                 viewer::Count count)
    {
        const auto& guids = current->guids;
        for (viewer::Count i = 0; i < count; ++i) {
            const viewer::ObjectId id = ids[i];
            // Ids are 1-based, and an id outside the model gives a null GUID.
            out[i].guid = (id >= 1 && id <= guids.size()) ? guids[id - 1].c_str() : nullptr;
        }
    }

    static viewer::ObjectId calculate_object_id(viewer::Handle, viewer::Text8 guid)
    {
        // Only the last five characters are decoded, and the prefix is not checked. A wrong length
        // or a byte outside the alphabet gives 0, which no object has. For "00011" the loop gives
        // (1<<6)|1 = 65, returned as id 66.
        if (std::strlen(guid) != guid_length)
            return 0;
        viewer::ObjectId index = 0;
        for (std::size_t d = guid_length - index_digits; d < guid_length; ++d) {
            const int value = digit_values[static_cast<unsigned char>(guid[d])];
            if (value < 0)
                return 0;
            index = (index << 6) | static_cast<viewer::ObjectId>(value);
        }
        return index + 1;
    }

    // Clearing the selection resets the count, so selected_count reports only the last
    // select_many.
    static void select(viewer::Handle, viewer::ObjectId, bool) { current->last_selection_count = 0; }

    static void select_many(viewer::Handle, const viewer::ObjectId*, viewer::Count count, int)
    {
        current->last_selection_count = count;
    }

    static void nothing(viewer::Handle) {}

    static viewer::Count get_property_sets(viewer::Handle, viewer::ObjectId id, viewer::PropertySet* out,
                                           viewer::Count capacity)
    {
        // Only the object given to set_properties has property sets. Any other id reports none.
        if (id != current->properties_owner)
            return 0;
        const auto& sets = current->sets;
        if (out) {
            const std::size_t n = capacity < sets.size() ? capacity : sets.size();
            std::memcpy(out, sets.data(), n * sizeof *out);
        }
        return static_cast<viewer::Count>(sets.size());
    }

    static viewer::Count get_properties(viewer::Handle, const viewer::PropertySetKey* key, viewer::Property* out,
                                        viewer::Count capacity)
    {
        // A set's id is its position in set_properties_of, so it indexes that list directly.
        // Negative or too-large ids report no properties.
        if (key->object != current->properties_owner || key->set < 0 ||
            static_cast<std::size_t>(key->set) >= current->set_properties_of.size())
            return 0;
        const auto& properties = current->set_properties_of[static_cast<std::size_t>(key->set)];
        if (out) {
            const std::size_t n = capacity < properties.size() ? capacity : properties.size();
            std::memcpy(out, properties.data(), n * sizeof *out);
        }
        return static_cast<viewer::Count>(properties.size());
    }

    static viewer::Text get_loaded_ifc_path(viewer::Handle) { return u"C:\\Models\\House.ifc"; }
};

void apply_viewer_calls(const ZeroSeparatedGuids& guids, std::vector<viewer::ObjectId>& ids)
{
    // A GUID that does not decode still fills its slot in ids, as 0.
    for (std::size_t i = 0; i < guids.count(); ++i)
        ids[i] = viewer::calculate_object_id(nullptr, guids.text(i));
    viewer::select(nullptr, 0, false);
    viewer::select_many(nullptr, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    viewer::apply_select_rules(nullptr);
    viewer::invalidate(nullptr);
}

void PublishViewerCalls::operator()()
{
    // The first call, with no buffer, only counts. The vectors are resized to that count and keep
    // their capacity between runs, so later runs over a selection of the same size allocate
    // nothing.
    const viewer::Count count = viewer::get_selected(nullptr, nullptr, 0);
    ids.resize(count);
    infos.resize(count);
    viewer::get_selected(nullptr, ids.data(), count);
    viewer::get_object_info2(nullptr, ids.data(), infos.data(), count);
    const viewer::ObjectId first = count != 0 ? ids.front() : 0;
    const viewer::Count set_count = viewer::get_property_sets(nullptr, first, nullptr, 0);
    sets.resize(set_count);
    viewer::get_property_sets(nullptr, first, sets.data(), set_count);
    for (const viewer::PropertySet& set : sets) {
        // Each set's properties overwrite the previous set's in the one buffer, because only the
        // calls matter here, not their results.
        const viewer::PropertySetKey key{first, set.id, 0};
        const viewer::Count property_count = viewer::get_properties(nullptr, &key, nullptr, 0);
        properties.resize(property_count);
        viewer::get_properties(nullptr, &key, properties.data(), property_count);
    }
}

BenchViewer::BenchViewer()
{
    // Every static answer reads through current, so a BenchViewer must exist before the exchange
    // calls any p_* pointer.
    current = this;
    using C = BenchViewerCalls;
    viewer::p_get_selected = C::get_selected;
    viewer::p_get_object_info2 = C::get_object_info2;
    viewer::p_calculate_object_id = C::calculate_object_id;
    viewer::p_select = C::select;
    viewer::p_select_many = C::select_many;
    viewer::p_apply_select_rules = C::nothing;
    viewer::p_invalidate = C::nothing;
    viewer::p_get_property_sets = C::get_property_sets;
    viewer::p_get_properties = C::get_properties;
    viewer::p_get_loaded_ifc_path = C::get_loaded_ifc_path;
}

BenchViewer::~BenchViewer()
{
// Expands once for each function in the host's list, so pointers this constructor never set are
// cleared too.
#define VIEWER_FUNCTION(result, name, absent, params, args) viewer::p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    current = nullptr;
}

void BenchViewer::set_objects(std::size_t count)
{
    guids.clear();
    selection.clear();
    guids.reserve(count);
    selection.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string guid = guid_of(i);
        guids.emplace_back(guid.begin(), guid.end());
        selection.push_back(i + 1);
    }
}

void BenchViewer::set_properties(viewer::ObjectId id, std::size_t count, std::size_t per_set)
{
    properties_owner = id;
    sets.clear();
    set_properties_of.clear();
    property_texts.clear();
    // Reserving the full count means the vector never reallocates below, so the name and text
    // pointers stored in the property records stay valid.
    property_texts.reserve(count);   // the records point into these texts
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        property_texts.push_back({u"Property " + std::u16string(n.begin(), n.end()),
                                  u"Basic Wall:Interior " + std::u16string(n.begin(), n.end())});
    }
    // Starts a new set every per_set properties: 50 properties with the default of 10 make five
    // sets, with ids 0 to 4.
    for (std::size_t first = 0; first < count; first += per_set) {
        viewer::PropertySet set{};
        set.id = static_cast<std::int32_t>(sets.size());
        sets.push_back(set);
        auto& properties = set_properties_of.emplace_back();
        for (std::size_t i = first; i < count && i < first + per_set; ++i) {
            viewer::Property property{};
            property.name = property_texts[i].name.c_str();
            // The kind is i % 4. A kind that none of the three named cases matches stores i % 2 as
            // its number, so those values alternate between 0 and 1.
            property.type = static_cast<std::uint32_t>(i % 4);
            switch (property.type) {
            case viewer::property_text: property.value.text = property_texts[i].text.c_str(); break;
            case viewer::property_real: property.value.number = 0.25 + 0.001 * static_cast<double>(i); break;
            case viewer::property_integer: property.value.number = static_cast<double>(i); break;
            default: property.value.number = static_cast<double>(i % 2); break;
            }
            properties.push_back(property);
        }
    }
}

}  // namespace bench
