// Builds the object and property-set view of a STEP file.
#include "ifc_model.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "fenwa_utf8.h"
#include "ifc_schema.h"
#include "step_file.h"
#include "step_string.h"
#include "step_value.h"

namespace ifc {
namespace {

using step::Instance;
using step::Value;
using Kind = step::Value::Kind;

// ASCII-only upper-casing: bytes outside a to z, including any UTF-8 lead or continuation bytes,
// are kept, so "IfcLabel" becomes "IFCLABEL".
std::string upper(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

class ModelBuilder {
public:
    explicit ModelBuilder(std::string_view text) : file_(text) {}

    // Three passes over the parsed instances: every IfcRoot instance becomes an Object while
    // relationship and type-object indices are noted, then each relationship links its sets, then
    // each type object appends its HasPropertySets; this order yields the set numbering and
    // per-object order that Model describes.
    Model build() {
        model_.schema = file_.schema();
        const auto& instances = file_.instances();
        // object_of_instance_ maps a file instance index to its index in model_.objects, or none
        // when the instance is not an IfcRoot subtype; both later passes rely on it being
        // complete.
        object_of_instance_.assign(instances.size(), none);
        std::vector<std::size_t> relations;  // IfcRelDefinesByProperties, in file order
        std::vector<std::size_t> types;      // type objects, in file order
        for (std::size_t i = 0; i < instances.size(); ++i) {
            const Instance& instance = instances[i];
            if (!is_root_entity(instance.entity)) continue;
            if (instance.entity == "IFCRELDEFINESBYPROPERTIES") relations.push_back(i);
            if (is_type_object(instance.entity)) types.push_back(i);
            // A ReadError here (for example a GlobalId that is not a string) leaves build with the
            // instance's place in front of the message.
            guarded(instance, [&] { add_object(i); });
        }
        // set_of_instance_ caches, per file instance, its index in model_.property_sets, none when
        // not looked up yet, or skipped when it yields no set.
        set_of_instance_.assign(instances.size(), none);
        for (std::size_t relation : relations) {
            guarded(instances[relation], [&] { link_relation(instances[relation]); });
        }
        for (std::size_t type : types) {
            guarded(instances[type], [&] { link_type_sets(type); });
        }
        // model_ is moved out, so the builder's own model is left moved-from after this call.
        return std::move(model_);
    }

private:
    // Both markers sit above any index the vectors could reach in practice: none means "no entry
    // yet", skipped means "looked at, not a set that is kept".
    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
    static constexpr std::uint32_t skipped = static_cast<std::uint32_t>(-2);

    // A ReadError that already names its place.
    struct PlacedError : ReadError {
        using ReadError::ReadError;
    };

    // Runs `work` on `instance`, putting the place into a ReadError that has none.
    template <class Work>
    void guarded(const Instance& instance, Work&& work) {
        try {
            work();
        } catch (const PlacedError&) {
            // A PlacedError from a nested guarded call (a property inside a set inside a
            // relationship) already names the innermost instance, so it passes through without the
            // outer places being added.
            throw;
        } catch (const ReadError& error) {
            // PlacedError derives from ReadError, so callers catching ReadError still receive it.
            throw PlacedError(file_.where(instance) + ": " + error.what());
        }
    }

    const Instance* instance_of(const Value& value) const {
        // Non-references and #ids that no instance defines both give nullptr, which callers treat
        // as "skip this item".
        if (value.kind != Kind::reference) return nullptr;
        std::size_t index = file_.index_of(value.reference);
        return index == step::File::npos ? nullptr : &file_.instances()[index];
    }

    static std::u16string text_of(const Value& value, const char* attribute) {
        // $ gives an empty string, matching the empty Name that Object documents; any other
        // non-string throws, naming the attribute.
        if (value.kind == Kind::missing) return {};
        if (value.kind != Kind::string) throw ReadError(std::string(attribute) + " is not a string");
        return decode_step_string(value.text);
    }

    void add_object(std::size_t index) {
        const Instance& instance = file_.instances()[index];
        // Every IfcRoot subtype starts with GlobalId, OwnerHistory, Name.
        step::parse_attributes(instance.args, 3, args_);
        if (args_.empty() || args_[0].kind != Kind::string) throw ReadError("the GlobalId is not a string");
        Object object;
        object.step_id = instance.id;
        // The GlobalId is decoded from STEP string escapes to UTF-16, then stored as UTF-8.
        object.guid = fenwa_utf8::utf16_to_utf8(decode_step_string(args_[0].text));
        object.entity = instance.entity;
        if (args_.size() > 2) object.name = text_of(args_[2], "Name");
        // The index is taken before push_back, so it equals the new object's position; with 5
        // objects already stored the new one gets 5.
        object_of_instance_[index] = static_cast<std::uint32_t>(model_.objects.size());
        model_.objects.push_back(std::move(object));
    }

    // RelatedObjects (5th) get RelatingPropertyDefinition (6th): one set, or
    // in IFC4 possibly a list of them (IfcPropertySetDefinitionSet).
    void link_relation(const Instance& relation) {
        // A local vector rather than args_, because set_for reaches property_of and quantity_of,
        // which overwrite args_ while these attributes are still in use.
        std::vector<Value> args = step::parse_attributes(relation.args, 6);
        if (args.size() < 6) throw ReadError("expected 6 attributes");
        std::vector<std::uint32_t> sets;
        auto add_definition = [&](const Value& definition) {
            std::uint32_t set = set_for(definition);
            // Dangling references and definitions other than IfcPropertySet and IfcElementQuantity
            // are dropped.
            if (set != skipped) sets.push_back(set);
        };
        if (args[5].kind == Kind::list) {
            for (const Value& item : args[5].items) add_definition(item);
        } else {
            add_definition(args[5]);
        }
        // Nothing is linked when no set survived or RelatedObjects is not a list, for example $.
        if (sets.empty() || args[4].kind != Kind::list) return;
        for (const Value& related : args[4].items) {
            const Instance* target = instance_of(related);
            if (!target) continue;
            std::uint32_t object = object_of_instance_[index_in_file(*target)];
            // Related instances that are not IfcRoot subtypes got no Object and are passed over
            // silently.
            if (object == none) continue;
            auto& object_sets = model_.objects[object].property_sets;
            // Duplicates are not removed: an object named by two relationships that share a set
            // holds that set's index twice.
            object_sets.insert(object_sets.end(), sets.begin(), sets.end());
        }
    }

    // IfcTypeObject(GlobalId, OwnerHistory, Name, Description,
    // ApplicableOccurrence, HasPropertySets).
    void link_type_sets(std::size_t index) {
        std::vector<Value> args = step::parse_attributes(file_.instances()[index].args, 6);
        // A HasPropertySets of $ leaves the type object with only its relationship sets.
        if (args.size() < 6 || args[5].kind != Kind::list) return;
        // The entry is set, because this type was listed in the first pass right before
        // add_object, and a throw there would have ended build.
        auto& object_sets = model_.objects[object_of_instance_[index]].property_sets;
        for (const Value& definition : args[5].items) {
            std::uint32_t set = set_for(definition);
            if (set != skipped) object_sets.push_back(set);
        }
    }

    std::size_t index_in_file(const Instance& instance) const {
        // Pointer subtraction, valid only for instances that live in file_.instances(), which is
        // where instance_of takes them from.
        return static_cast<std::size_t>(&instance - file_.instances().data());
    }

    // The index in model_.property_sets of the set that `reference` names,
    // made on first use; `skipped` when it names nothing or no set we show.
    std::uint32_t set_for(const Value& reference) {
        const Instance* instance = instance_of(reference);
        if (!instance) return skipped;
        // known is a reference into the cache, so the assignments below store the result for later
        // lookups of the same instance.
        std::uint32_t& known = set_of_instance_[index_in_file(*instance)];
        if (known != none) return known;
        // Marked skipped before reading, so other entities, and a set whose reading throws, are
        // never retried; a later reference to the same set returns its stored index and so shares
        // it.
        known = skipped;
        guarded(*instance, [&] {
            if (instance->entity == "IFCPROPERTYSET") {
                // IfcPropertySet(GlobalId, OwnerHistory, Name, Description, HasProperties) lists
                // items at index 4; IfcElementQuantity has MethodOfMeasurement before Quantities,
                // hence index 5.
                known = add_set(*instance, 4, &ModelBuilder::property_of);
            } else if (instance->entity == "IFCELEMENTQUANTITY") {
                known = add_set(*instance, 5, &ModelBuilder::quantity_of);
            }
        });
        return known;
    }

    using ItemReader = Property (ModelBuilder::*)(const Instance&);

    // A set named by its 3rd attribute, its items listed in attribute `list_at`.
    std::uint32_t add_set(const Instance& instance, std::size_t list_at, ItemReader read_item) {
        // A local vector, since read_item reparses each item into args_ during the loop below.
        std::vector<Value> args = step::parse_attributes(instance.args, list_at + 1);
        if (args.size() <= list_at) throw ReadError("expected " + std::to_string(list_at + 1) + " attributes");
        PropertySet set;
        set.name = text_of(args[2], "Name");
        set.entity = instance.entity;
        set.step_id = instance.id;
        if (args[list_at].kind == Kind::list) {
            set.properties.reserve(args[list_at].items.size());
            for (const Value& item : args[list_at].items) {
                const Instance* item_instance = instance_of(item);
                // Dangling item references are skipped; each item is guarded so a failure names
                // the property's own instance.
                if (!item_instance) continue;
                guarded(*item_instance, [&] { set.properties.push_back((this->*read_item)(*item_instance)); });
            }
        }
        model_.property_sets.push_back(std::move(set));
        // The new set's index; with two sets stored already, the third gets 2.
        return static_cast<std::uint32_t>(model_.property_sets.size() - 1);
    }

    // A property of kind other with the name in the first attribute.
    Property bare_property(const Instance& instance) {
        Property property;
        property.kind = ValueKind::other;
        property.step_id = instance.id;
        // args_ holds the attributes the caller just parsed from this instance, so the caller must
        // parse before calling this.
        if (!args_.empty()) property.name = text_of(args_[0], "Name");
        return property;
    }

    // IfcPropertySingleValue(Name, Description, NominalValue, Unit); the other
    // property kinds keep their name and carry no single value.
    Property property_of(const Instance& instance) {
        // A limit of 3 covers Name, Description and NominalValue; Unit is not read.
        step::parse_attributes(instance.args, 3, args_);
        Property property = bare_property(instance);
        if (instance.entity != "IFCPROPERTYSINGLEVALUE") {
            property.ifc_type = instance.entity;
            return property;
        }
        if (args_.size() < 3) throw ReadError("expected 4 attributes");
        set_value(property, args_[2]);
        return property;
    }

    // IfcQuantityLength(Name, Description, Unit, LengthValue, ...) and its
    // siblings: the value as a real number.
    Property quantity_of(const Instance& instance) {
        step::parse_attributes(instance.args, 4, args_);
        Property property = bare_property(instance);
        property.ifc_type = instance.entity;
        // The value turns real only when the fourth attribute is a number and the entity is an
        // IfcQuantity type; a $ value or any other entity stays other, with the entity as
        // ifc_type.
        if (args_.size() == 4 && (args_[3].kind == Kind::real || args_[3].kind == Kind::integer) &&
            instance.entity.starts_with("IFCQUANTITY")) {
            property.kind = ValueKind::real;
            property.number = step::number_of(args_[3]);
        }
        return property;
    }

    static void set_value(Property& property, const Value& nominal) {
        property.kind = ValueKind::other;
        const Value* literal = &nominal;
        std::optional<ValueKind> kind;
        // A typed value such as IFCLABEL('Wall') stores its upper-cased type name and looks up the
        // kind in the type table, which may have no entry.
        if (nominal.kind == Kind::typed) {
            property.ifc_type = upper(nominal.text);
            kind = value_kind_of_type(property.ifc_type);
            // Typed values wrapping zero or several items stay other but keep their ifc_type.
            if (nominal.items.size() != 1) return;
            literal = &nominal.items[0];
        }
        // Untyped values and type names absent from the table are judged by the literal itself.
        if (!kind) kind = kind_of_literal(*literal);
        switch (*kind) {
            case ValueKind::text:
                // Each case checks the literal matches the expected kind; a mismatch such as
                // IFCLABEL(3) returns with kind still other.
                if (literal->kind != Kind::string) return;
                property.text = decode_step_string(literal->text);
                break;
            case ValueKind::real:
            case ValueKind::integer:
                if (literal->kind != Kind::real && literal->kind != Kind::integer) return;
                property.number = step::number_of(*literal);
                break;
            case ValueKind::boolean:
                // .U. and any other enumeration value leave the property as other.
                if (literal->kind != Kind::enumeration || (literal->text != "T" && literal->text != "F")) return;
                property.number = literal->text == "T" ? 1 : 0;
                break;
            case ValueKind::other:
                return;
        }
        // The kind is set only after the value was stored, so other always means no value was
        // taken.
        property.kind = *kind;
    }

    static ValueKind kind_of_literal(const Value& literal) {
        switch (literal.kind) {
            case Kind::string: return ValueKind::text;
            case Kind::real: return ValueKind::real;
            case Kind::integer: return ValueKind::integer;
            case Kind::enumeration: return ValueKind::boolean;  // set_value takes only .T. and .F.
            default: return ValueKind::other;
        }
    }

    step::File file_;
    Model model_;
    std::vector<std::uint32_t> object_of_instance_;
    std::vector<std::uint32_t> set_of_instance_;
    std::vector<Value> args_;  // reused for the many small instances
};

}  // namespace

Model parse_model(std::string_view step_text) { return ModelBuilder(step_text).build(); }

namespace {

// `path` names the file in messages.
Model read_file(const std::filesystem::path& file, const std::string& path) {
    // Binary mode keeps the bytes read equal to the size tellg reports, with no newline
    // translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ReadError(path + ": cannot open the file");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg returns -1 when the size cannot be determined.
    if (size < 0) throw ReadError(path + ": cannot read the file");
    // Not a std::string: that would first fill the whole size with zeros.
    std::unique_ptr<char[]> text(new char[static_cast<std::size_t>(size) + 1]);
    if (!in.read(text.get(), static_cast<std::streamsize>(size))) throw ReadError(path + ": cannot read the file");
    try {
        return parse_model(std::string_view(text.get(), static_cast<std::size_t>(size)));
    } catch (const ReadError& error) {
        // The path is put in front; the inner message already names the instance's place when one
        // applies.
        throw ReadError(path + ": " + error.what());
    }
}

}  // namespace

Model read_model(const std::string& path) {
    // A non-ASCII name in the ANSI code page is hardly ever valid UTF-8.
    if (fenwa_utf8::is_utf8(path)) return read_file(std::filesystem::path(std::u8string(path.begin(), path.end())), path);
    return read_file(std::filesystem::path(path), path);
}

// Messages name the file by the UTF-8 form of the UTF-16 path.
Model read_model(const std::u16string& path) { return read_file(std::filesystem::path(path), fenwa_utf8::utf16_to_utf8(path)); }

// The first object with that exact GlobalId wins when several share it; comparison is byte for
// byte and case-sensitive.
const Object* find_object(const Model& model, std::string_view guid) {
    for (const Object& object : model.objects) {
        if (object.guid == guid) return &object;
    }
    return nullptr;
}

}  // namespace ifc
