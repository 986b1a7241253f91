// Defined types of IFC2X3 and IFC4 by the kind of value they carry. Most real
// measures are not listed: a name ending in MEASURE is real unless listed here.
#include <algorithm>
#include <array>
#include <utility>

#include "ifc_schema.h"

namespace ifc {
namespace {

using Entry = std::pair<std::string_view, ValueKind>;

constexpr std::array<Entry, 46> listed_types = {{
    {"IFCBINARY", ValueKind::other},
    {"IFCBOOLEAN", ValueKind::boolean},
    {"IFCBOXALIGNMENT", ValueKind::text},
    {"IFCCARDINALPOINTREFERENCE", ValueKind::integer},
    {"IFCCOMPLEXNUMBER", ValueKind::other},              // ARRAY OF REAL
    {"IFCCOMPOUNDPLANEANGLEMEASURE", ValueKind::other},  // LIST OF INTEGER
    {"IFCCOUNTMEASURE", ValueKind::integer},
    {"IFCDATE", ValueKind::text},
    {"IFCDATETIME", ValueKind::text},
    {"IFCDAYINMONTHNUMBER", ValueKind::integer},
    {"IFCDAYINWEEKNUMBER", ValueKind::integer},
    {"IFCDESCRIPTIVEMEASURE", ValueKind::text},
    {"IFCDIMENSIONCOUNT", ValueKind::integer},
    {"IFCDURATION", ValueKind::text},
    {"IFCFONTSTYLE", ValueKind::text},
    {"IFCFONTVARIANT", ValueKind::text},
    {"IFCFONTWEIGHT", ValueKind::text},
    {"IFCGLOBALLYUNIQUEID", ValueKind::text},
    {"IFCHOURINDAY", ValueKind::integer},
    {"IFCIDENTIFIER", ValueKind::text},
    {"IFCINTEGER", ValueKind::integer},
    {"IFCINTEGERCOUNTRATEMEASURE", ValueKind::integer},
    {"IFCLABEL", ValueKind::text},
    {"IFCLANGUAGEID", ValueKind::text},
    {"IFCLINEINDEX", ValueKind::other},                  // LIST OF INTEGER
    {"IFCLOGICAL", ValueKind::boolean},
    {"IFCMINUTEINHOUR", ValueKind::integer},
    {"IFCMONTHINYEARNUMBER", ValueKind::integer},
    {"IFCNUMERICMEASURE", ValueKind::real},              // NUMBER
    {"IFCPARAMETERVALUE", ValueKind::real},
    {"IFCPOSITIVEINTEGER", ValueKind::integer},
    {"IFCPRESENTABLETEXT", ValueKind::text},
    {"IFCREAL", ValueKind::real},
    {"IFCSECONDINMINUTE", ValueKind::real},
    {"IFCSPECULAREXPONENT", ValueKind::real},
    {"IFCSPECULARROUGHNESS", ValueKind::real},
    {"IFCTEXT", ValueKind::text},
    {"IFCTEXTALIGNMENT", ValueKind::text},
    {"IFCTEXTDECORATION", ValueKind::text},
    {"IFCTEXTFONTNAME", ValueKind::text},
    {"IFCTEXTTRANSFORMATION", ValueKind::text},
    {"IFCTIME", ValueKind::text},
    {"IFCTIMESTAMP", ValueKind::integer},
    {"IFCURIREFERENCE", ValueKind::text},
    {"IFCWELLKNOWNTEXTLITERAL", ValueKind::text},
    {"IFCYEARNUMBER", ValueKind::integer},
}};

constexpr bool by_name(const Entry& a, const Entry& b) { return a.first < b.first; }
static_assert(std::is_sorted(listed_types.begin(), listed_types.end(), by_name));

}  // namespace

std::optional<ValueKind> value_kind_of_type(std::string_view upper_name) {
    auto it = std::lower_bound(listed_types.begin(), listed_types.end(), Entry{upper_name, ValueKind::other}, by_name);
    if (it != listed_types.end() && it->first == upper_name) return it->second;
    constexpr std::string_view measure = "MEASURE";
    if (upper_name.starts_with("IFC") && upper_name.ends_with(measure)) return ValueKind::real;
    return std::nullopt;
}

}  // namespace ifc
