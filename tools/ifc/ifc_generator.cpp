/*
 * Builds a repeatable IFC4 STEP text: units and a context, a project, one site, one building,
 * storeys, and building elements, each element with property sets. Everything is appended to one
 * string, with #ids rising from 1 in writing order. Each reference written here points to an
 * entity already written. One Generator serves one run. Two splitmix64 streams derived from the
 * seed supply the GUIDs and the property values separately, so the same seed gives the same text.
 * When a Model is passed in, every rooted entity, set and property is also recorded with its STEP
 * id, so a reader's result can be compared with what was written.
 */
#include "ifc_generator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "step_string.h"

namespace ifc {
namespace {

// Steps the state by a fixed increment and mixes the result, so each call returns the next value
// of a sequence fixed entirely by the starting state.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

void append_number(std::string& out, std::uint64_t value) {
    char buffer[24];
    // A 64-bit value has at most 20 digits, so the 24-byte buffer always holds it.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

// STEP reals need a decimal point: 3 -> "3.", 1e-05 -> "1.E-05". The shortest
// round-trip form keeps the value exact through a reader.
void append_real(std::string& out, double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // Traced: 2.5 stays "2.5"; 3 becomes "3" and gets "."; 1e-05 splits into "1" and "-05", giving
    // "1." then "E-05".
    std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    out += mantissa;
    if (mantissa.find('.') == std::string_view::npos) out += '.';
    if (e != std::string_view::npos) {
        out += 'E';
        out += text.substr(e + 1);
    }
}

// Widens each byte to one UTF-16 unit, which is correct only for ASCII. Every caller here passes
// ASCII words or digits.
std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Pads on the left with zeros and never cuts: digits(7, 2) is "07", and digits(123, 2) stays
// "123".
std::u16string digits(std::size_t number, std::size_t width) {
    std::string text = std::to_string(number);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return ascii(text);
}

// "Wall 01": at least two digits.
std::u16string numbered(std::string_view word, std::size_t number) { return ascii(word) + u" " + digits(number, 2); }

// The enumerator values index both the styles table and counts_, so all three must keep the same
// order.
enum class ElementKind { wall, door, window, slab };

struct ElementStyle {
    std::string_view entity;
    std::string_view word;       // in the name: "Wall 01"
    std::string_view reference;  // in the Reference property: "W-0001"
    std::string_view set_name;
    std::string_view count_name; // the integer property
    std::string_view attributes; // after the Tag: the entity's own attributes
};

const ElementStyle& style_of(ElementKind kind) {
    static const std::array<ElementStyle, 4> styles = {{
        {"IFCWALL", "Wall", "W", "Pset_WallCommon", "Layers", ",.STANDARD."},
        {"IFCDOOR", "Door", "D", "Pset_DoorCommon", "Panels", ",2.1,0.9,.DOOR.,.SINGLE_SWING_LEFT.,$"},
        {"IFCWINDOW", "Window", "WI", "Pset_WindowCommon", "Panels", ",1.2,1.,.WINDOW.,.SINGLE_PANEL.,$"},
        {"IFCSLAB", "Slab", "S", "Pset_SlabCommon", "Layers", ",.FLOOR."},
    }};
    return styles[static_cast<std::size_t>(kind)];
}

// Each storey starts with its slab; walls, doors and windows follow.
ElementKind kind_at(std::size_t position_in_storey) {
    // Position 0 is the slab; positions from 1 cycle through the pattern. Position 3 gives a door,
    // and position 7 wraps back to a wall.
    static constexpr std::array<ElementKind, 6> pattern = {ElementKind::wall, ElementKind::wall, ElementKind::door,
                                                           ElementKind::window, ElementKind::wall, ElementKind::window};
    return position_in_storey == 0 ? ElementKind::slab : pattern[(position_in_storey - 1) % pattern.size()];
}

class Generator {
public:
    // The seed is combined with two different constants so the GUID stream and the value stream
    // start from different states.
    Generator(const GeneratorOptions& options, Model* expected)
        : options_(options), expected_(expected), guid_state_(options.seed ^ 0x6A09E667F3BCC908ULL),
          value_state_(options.seed ^ 0xBB67AE8584CAA73BULL) {}

    std::string run() {
        // About 900 bytes per element is only an estimate to cut down on reallocation; the string
        // still grows if it is exceeded.
        out_.reserve(1024 + options_.objects * 900);
        if (expected_) expected_->schema = "IFC4";
        write_header();
        const std::size_t elements = options_.objects;
        // One storey per twelve elements, rounded up and kept between 1 and 50. For example, 24
        // elements give 2 storeys, 0 elements give 1, and a million give 50.
        const std::size_t storeys = std::clamp<std::size_t>((elements + 11) / 12, 1, 50);

        std::uint64_t units = write_units();
        std::uint64_t context = write_context();
        Root project = begin_root("IFCPROJECT", u"Fenwa Test Project");
        out_ += ",$,$,$,$,(";
        reference(context);
        out_ += "),";
        reference(units);
        end();
        PendingSet project_set{u"Fenwa_Project", "IFCPROPERTYSET"};
        text_property(project_set, u"Author", "IFCLABEL", u"ifc-gen");
        // Kept below a million so the value stays small: seed 1234567 is stored as 234567.
        integer_property(project_set, u"Seed", "IFCINTEGER", static_cast<std::int64_t>(options_.seed % 1000000));
        attach(write_set(project_set), {project});

        Root site = begin_root("IFCSITE", u"Site");
        out_ += ",$,$,$,$,$,.ELEMENT.,$,$,$,$,$";
        end();
        Root building = begin_root("IFCBUILDING", u"Building");
        out_ += ",$,$,$,$,$,.ELEMENT.,$,$,$";
        end();
        write_aggregation(project.id, {site.id});
        write_aggregation(site.id, {building.id});

        std::vector<std::uint64_t> storey_ids;
        std::size_t written = 0;
        for (std::size_t s = 0; s < storeys; ++s) {
            // The first elements % storeys storeys take one extra element. For example, 25
            // elements over 3 storeys split into 9, 8 and 8.
            std::size_t in_storey = elements / storeys + (s < elements % storeys ? 1 : 0);
            storey_ids.push_back(write_storey(s, in_storey, written));
            written += in_storey;
        }
        write_aggregation(building.id, storey_ids);
        out_ += "ENDSEC;\nEND-ISO-10303-21;\n";
        // The ids, counters and random states are not reset afterwards, so each Generator is run
        // once, as both entry functions do.
        return std::move(out_);
    }

private:
    // object is meaningful only when an expected model is recorded; otherwise it stays 0.
    struct Root {
        std::uint64_t id;
        std::size_t object;  // index in the expected model
    };
    // Collects the ids of properties already written and, when an expected model is kept, their
    // records. write_set then emits the set entity that lists them.
    struct PendingSet {
        PendingSet(std::u16string set_name, std::string set_entity)
            : name(std::move(set_name)), entity(std::move(set_entity)) {}
        std::u16string name;
        std::string entity;
        std::vector<std::uint64_t> items;
        std::vector<Property> properties;
    };

    void write_header() {
        out_ +=
            "ISO-10303-21;\nHEADER;\n"
            "FILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
            "FILE_NAME('generated.ifc','2024-01-01T00:00:00',('Fenwa'),('Fenwa'),'ifc-gen','ifc-gen','');\n"
            "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    }

    // Writes "#id=ENTITY(" and hands out the id. The caller writes the attributes and closes the
    // entity with end().
    std::uint64_t begin(std::string_view entity) {
        std::uint64_t id = next_id_++;
        out_ += '#';
        append_number(out_, id);
        out_ += '=';
        out_ += entity;
        out_ += '(';
        return id;
    }
    void end() { out_ += ");\n"; }
    void reference(std::uint64_t id) {
        out_ += '#';
        append_number(out_, id);
    }
    void references(const std::vector<std::uint64_t>& ids) {
        out_ += '(';
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) out_ += ',';
            reference(ids[i]);
        }
        out_ += ')';
    }

    std::string next_guid() {
        std::uint64_t high = splitmix64(guid_state_);
        std::uint64_t low = splitmix64(guid_state_);
        return make_ifc_guid(high, low);
    }
    std::uint64_t next_value() { return splitmix64(value_state_); }

    // GlobalId, OwnerHistory ($), Name; the caller writes the rest and end().
    Root begin_root(std::string_view entity, std::optional<std::u16string_view> name) {
        Root root{begin(entity), 0};
        std::string guid = next_guid();
        out_ += '\'';
        out_ += guid;
        out_ += "',$,";
        if (name) {
            append_step_string(out_, *name);
        } else {
            out_ += '$';
        }
        if (expected_) {
            root.object = expected_->objects.size();
            // Because relationships and property sets also begin here, they too are recorded as
            // objects, with an empty name when they have none.
            expected_->objects.push_back(Object{guid, std::string(entity), name ? std::u16string(*name) : u"", {}, root.id});
        }
        return root;
    }

    std::uint64_t write_units() {
        std::uint64_t length = begin("IFCSIUNIT");
        out_ += "*,.LENGTHUNIT.,$,.METRE.";
        end();
        std::uint64_t area = begin("IFCSIUNIT");
        out_ += "*,.AREAUNIT.,$,.SQUARE_METRE.";
        end();
        std::uint64_t volume = begin("IFCSIUNIT");
        out_ += "*,.VOLUMEUNIT.,$,.CUBIC_METRE.";
        end();
        // The project references this assignment, which lists the three units written just above.
        std::uint64_t assignment = begin("IFCUNITASSIGNMENT");
        references({length, area, volume});
        end();
        return assignment;
    }

    std::uint64_t write_context() {
        std::uint64_t origin = begin("IFCCARTESIANPOINT");
        out_ += "(0.,0.,0.)";
        end();
        std::uint64_t placement = begin("IFCAXIS2PLACEMENT3D");
        reference(origin);
        out_ += ",$,$";
        end();
        std::uint64_t context = begin("IFCGEOMETRICREPRESENTATIONCONTEXT");
        out_ += "$,'Model',3,1.E-05,";
        reference(placement);
        out_ += ",$";
        end();
        return context;
    }

    // A nameless relationship: the whole first, then the list of its parts.
    void write_aggregation(std::uint64_t whole, const std::vector<std::uint64_t>& parts) {
        begin_root("IFCRELAGGREGATES", std::nullopt);
        out_ += ",$,";
        reference(whole);
        out_ += ',';
        references(parts);
        end();
    }

    // IfcPropertySingleValue(Name, Description, NominalValue, Unit).
    void begin_property(PendingSet& set, std::u16string_view name, std::string_view type) {
        // The id is pushed first so that end_property can take it as the property's STEP id. An
        // empty type writes the value bare, with no typed wrapper.
        set.items.push_back(begin("IFCPROPERTYSINGLEVALUE"));
        append_step_string(out_, name);
        out_ += ",$,";
        if (!type.empty()) {
            out_ += type;
            out_ += '(';
        }
    }
    void end_property(PendingSet& set, Property property) {
        // Closes the typed wrapper and adds the unit $. A text property thus reads as
        // IFCPROPERTYSINGLEVALUE('Author',$,IFCLABEL('ifc-gen'),$), and an empty one as
        // ('Remark',$,$,$).
        out_ += property.ifc_type.empty() ? ",$);\n" : "),$);\n";
        property.step_id = set.items.back();
        if (expected_) set.properties.push_back(std::move(property));
    }

    void text_property(PendingSet& set, std::u16string_view name, std::string_view type, std::u16string_view text) {
        begin_property(set, name, type);
        append_step_string(out_, text);
        end_property(set, {std::u16string(name), ValueKind::text, std::u16string(text), 0, std::string(type), 0});
    }
    void real_property(PendingSet& set, std::u16string_view name, std::string_view type, double value) {
        begin_property(set, name, type);
        append_real(out_, value);
        end_property(set, {std::u16string(name), ValueKind::real, u"", value, std::string(type), 0});
    }
    void integer_property(PendingSet& set, std::u16string_view name, std::string_view type, std::int64_t value) {
        begin_property(set, name, type);
        // The sign is written separately because append_number takes only unsigned values.
        if (value < 0) out_ += '-';
        append_number(out_, static_cast<std::uint64_t>(value < 0 ? -value : value));
        end_property(set, {std::u16string(name), ValueKind::integer, u"", static_cast<double>(value), std::string(type), 0});
    }
    // IfcBoolean or IfcLogical; no value means .U., which a reader shows as no value.
    void boolean_property(PendingSet& set, std::u16string_view name, std::string_view type, std::optional<bool> value) {
        begin_property(set, name, type);
        out_ += !value ? ".U." : *value ? ".T." : ".F.";
        // An unknown value is recorded with kind other and value 0, so it matches a reader that
        // shows .U. as having no value.
        end_property(set, {std::u16string(name), value ? ValueKind::boolean : ValueKind::other, u"",
                           value ? (*value ? 1.0 : 0.0) : 0.0, std::string(type), 0});
    }
    void empty_property(PendingSet& set, std::u16string_view name) {
        begin_property(set, name, "");
        out_ += '$';
        end_property(set, {std::u16string(name), ValueKind::other, u"", 0, "", 0});
    }

    // IfcQuantityArea/Volume(Name, Description, Unit, Value, Formula).
    void quantity(PendingSet& set, std::u16string_view name, std::string_view entity, double value) {
        // Written with no unit and no formula. The record takes the quantity's own entity as its
        // type and its own id.
        set.items.push_back(begin(entity));
        append_step_string(out_, name);
        out_ += ",$,$,";
        append_real(out_, value);
        out_ += ",$";
        end();
        if (expected_) {
            set.properties.push_back({std::u16string(name), ValueKind::real, u"", value, std::string(entity), set.items.back()});
        }
    }

    // Writes the set; returns its id and its index in the expected model's sets.
    std::pair<std::uint64_t, std::size_t> write_set(PendingSet& set) {
        bool quantities = set.entity == "IFCELEMENTQUANTITY";
        std::uint64_t id = begin_root(set.entity, set.name).id;
        // An IfcElementQuantity has one more attribute before its list than an IfcPropertySet,
        // hence the extra $.
        out_ += quantities ? ",$,$," : ",$,";
        references(set.items);
        end();
        std::size_t index = 0;
        if (expected_) {
            index = expected_->property_sets.size();
            // The set's collected properties are moved out, so the PendingSet is not used after
            // this. Without an expected model the index stays 0 and attach ignores it.
            expected_->property_sets.push_back(PropertySet{set.name, std::move(set.properties), set.entity, id});
        }
        return {id, index};
    }

    // IfcRelDefinesByProperties linking the set to the objects.
    void attach(std::pair<std::uint64_t, std::size_t> set, const std::vector<Root>& objects) {
        begin_root("IFCRELDEFINESBYPROPERTIES", std::nullopt);
        out_ += ",$,";
        std::vector<std::uint64_t> ids;
        for (const Root& object : objects) {
            ids.push_back(object.id);
            // Each object records the set's index in the expected model's list of sets.
            if (expected_) expected_->objects[object.object].property_sets.push_back(set.second);
        }
        references(ids);
        out_ += ',';
        reference(set.first);
        end();
    }

    std::u16string location(std::size_t storey, std::size_t element) {
        static constexpr std::array<std::u16string_view, 4> sides = {u"Nord", u"Ost", u"S\u00FCd", u"West"};
        // The side follows element % 4 and the storey number is padded to two digits: storey 0
        // with element 2 gives "Geschoß 01 Süd". The labels are not ASCII, so they pass through
        // the string encoding.
        return u"Gescho\u00DF " + digits(storey + 1, 2) + u" " + std::u16string(sides[element % 4]);
    }

    std::uint64_t write_storey(std::size_t storey, std::size_t elements, std::size_t first_element) {
        Root root = begin_root("IFCBUILDINGSTOREY", numbered("Storey", storey + 1));
        out_ += ",$,$,$,$,$,.ELEMENT.,";
        // 3 m per storey, so storey 2 stands at 6.
        const double elevation = 3.0 * static_cast<double>(storey);
        append_real(out_, elevation);
        end();
        PendingSet set{u"Pset_BuildingStoreyCommon", "IFCPROPERTYSET"};
        real_property(set, u"Elevation", "IFCLENGTHMEASURE", elevation);
        boolean_property(set, u"AboveGround", "IFCBOOLEAN", true);
        text_property(set, u"Location", "IFCLABEL", location(storey, 2));
        attach(write_set(set), {root});

        std::vector<std::uint64_t> contained;
        for (std::size_t k = 0; k < elements; ++k) contained.push_back(write_element(storey, k, first_element + k));
        // A storey with no elements, which happens only when zero objects are asked for, gets no
        // containment relationship.
        if (!contained.empty()) {
            begin_root("IFCRELCONTAINEDINSPATIALSTRUCTURE", std::nullopt);
            out_ += ",$,";
            references(contained);
            out_ += ',';
            reference(root.id);
            end();
        }
        return root.id;
    }

    std::uint64_t write_element(std::size_t storey, std::size_t position, std::size_t index) {
        const ElementKind kind = kind_at(position);
        const ElementStyle& style = style_of(kind);
        // The counters run across all storeys, so numbering continues from storey to storey; the
        // first wall is 1, giving "Wall 01" and "W-0001".
        const std::size_t number = ++counts_[static_cast<std::size_t>(kind)];
        const std::u16string reference_text = ascii(style.reference) + u"-" + digits(number, 4);

        Root root = begin_root(style.entity, numbered(style.word, number));
        out_ += ",$,$,$,$,";
        append_step_string(out_, reference_text);
        out_ += style.attributes;
        end();

        PendingSet set{std::u16string(ascii(style.set_name)), "IFCPROPERTYSET"};
        text_property(set, u"Reference", "IFCIDENTIFIER", reference_text);
        // Each element draws values in a fixed order: IsExternal, the transmittance and the count,
        // plus the area for a slab. Adding or reordering a draw changes every later value for the
        // same seed.
        boolean_property(set, u"IsExternal", "IFCBOOLEAN", next_value() % 2 == 0);
        real_property(set, u"ThermalTransmittance", "IFCTHERMALTRANSMITTANCEMEASURE",
                      static_cast<double>(10 + next_value() % 190) / 100.0);
        integer_property(set, ascii(style.count_name), "IFCINTEGER", static_cast<std::int64_t>(1 + next_value() % 4));
        text_property(set, u"Location", "IFCLABEL", location(storey, index));
        // The note holds a backslash, a line break and apostrophes, which append_step_string has
        // to encode. Index 4 gives "revision 5".
        text_property(set, u"Note", "IFCTEXT",
                      u"Plan C:\\Fenwa\\" + ascii(style.word) + u"s\nO'Neill's revision " +
                          ascii(std::to_string(1 + index % 9)));
        static constexpr std::array<std::optional<bool>, 3> checked = {true, false, std::nullopt};
        // The values cycle by index: index 5 gives 5 % 3 = 2, which is unknown and written as .U.
        boolean_property(set, u"Checked", "IFCLOGICAL", checked[index % 3]);
        // Only doors carry the Remark property, which has no value.
        if (kind == ElementKind::door) empty_property(set, u"Remark");
        attach(write_set(set), {root});

        if (kind == ElementKind::slab) {
            PendingSet quantities{u"Qto_SlabBaseQuantities", "IFCELEMENTQUANTITY"};
            // The area runs from 40.00 to 99.99, and the volume is a quarter of it: an area of 60
            // gives 15.
            const double area = static_cast<double>(4000 + next_value() % 6000) / 100.0;
            quantity(quantities, u"NetArea", "IFCQUANTITYAREA", area);
            quantity(quantities, u"NetVolume", "IFCQUANTITYVOLUME", area * 0.25);
            attach(write_set(quantities), {root});
        }
        return root.id;
    }

    const GeneratorOptions options_;
    Model* expected_;
    std::uint64_t guid_state_;
    std::uint64_t value_state_;
    std::uint64_t next_id_ = 1;
    std::array<std::size_t, 4> counts_{};
    std::string out_;
};

}  // namespace

// Spreads 128 bits over 22 characters of a 64-character alphabet. The first character holds only
// the top 2 bits, so it is one of the first four symbols, and the 21 characters after it hold 6
// bits each.
std::string make_ifc_guid(std::uint64_t high, std::uint64_t low) {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    // 2 bits, then 21 groups of 6 bits, from the top of the 128-bit number.
    std::string guid(22, '0');
    guid[0] = alphabet[high >> 62];
    for (int i = 1; i < 22; ++i) {
        // The shift falls from 120 for i = 1 to 0 for i = 21 in steps of 6.
        const int shift = 126 - 6 * i;  // of the group's lowest bit
        std::uint64_t group;
        if (shift >= 64) {
            group = high >> (shift - 64);
        } else if (shift > 58) {
            // Only shift 60, at i = 11, falls across the two halves: the group is the low 2 bits
            // of high followed by the top 4 bits of low.
            group = (high << (64 - shift)) | (low >> shift);
        } else {
            group = low >> shift;
        }
        guid[static_cast<std::size_t>(i)] = alphabet[group & 0x3F];
    }
    return guid;
}

GeneratedModel generate_model_with_expectation(const GeneratorOptions& options) {
    GeneratedModel result;
    // The text and the expected model come from the same run, so their ids and GUIDs agree.
    result.step_text = Generator(options, &result.expected).run();
    return result;
}

// The same text, with nothing recorded.
std::string generate_model(const GeneratorOptions& options) { return Generator(options, nullptr).run(); }

}  // namespace ifc
