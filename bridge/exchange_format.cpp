#include "bridge/exchange_format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace exchange {

namespace {

bool is_blank(char16_t unit) {
    return unit <= u' ';
}

// Room for any value text of a number: "%.15g" needs at most 22 characters.
struct NumberText {
    char16_t units[48];
    std::size_t size = 0;

    std::u16string_view view() const { return {units, size}; }
};

// ASCII from to_chars, widened; '.' becomes the regional decimal separator.
void widen(const char* begin, const char* end, char16_t decimal_separator, NumberText& out) {
    out.size = 0;
    for (const char* c = begin; c != end; ++c)
        out.units[out.size++] = (*c == '.') ? decimal_separator : static_cast<char16_t>(*c);
}

void format_real(double value, char16_t decimal_separator, NumberText& out) {
    char ascii[40];
    // to_chars with a precision formats as printf "%.15g" does in the "C"
    // locale, whatever locale the host process has set.
    const auto result = std::to_chars(ascii, ascii + sizeof ascii, value, std::chars_format::general, 15);
    widen(ascii, result.ptr, decimal_separator, out);
}

std::int32_t truncate_to_int32(double value) {
    // Both bounds are exact doubles; NaN fails both tests. Only values whose
    // integer part fits are converted, so the cast is always defined.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

void format_integer(double value, NumberText& out) {
    char ascii[16];
    const auto result = std::to_chars(ascii, ascii + sizeof ascii, truncate_to_int32(value));
    widen(ascii, result.ptr, u'.', out);
}

// The unescaped value text; number texts are built in `scratch`.
std::u16string_view value_view(const viewer::Property& property, char16_t decimal_separator, NumberText& scratch) {
    switch (property.type) {
    case viewer::property_text:
        return property.value.text ? std::u16string_view(property.value.text) : std::u16string_view();
    case viewer::property_real:
        format_real(property.value.number, decimal_separator, scratch);
        return scratch.view();
    case viewer::property_integer:
        format_integer(property.value.number, scratch);
        return scratch.view();
    case viewer::property_boolean:
        // NaN compares unequal to zero and so counts as true; -0.0 equals zero.
        return property.value.number != 0.0 ? u"true" : u"false;";
    default:
        return {};
    }
}

bool needs_escape(char16_t unit) {
    return unit == u'\\' || unit == u'\n';
}

// Appends `text` escaped, copying the runs between special units in bulk.
// A plain compare per unit: find_first_of searches the set for every unit,
// several times slower on a Properties.fenwa of many thousand lines.
void append_escaped(std::u16string& out, std::u16string_view text) {
    std::size_t start = 0;
    for (;;) {
        const auto found = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), needs_escape);
        if (found == text.end()) {
            out.append(text.substr(start));
            return;
        }
        const auto at = static_cast<std::size_t>(found - text.begin());
        out.append(text.substr(start, at - start));
        out += u'\\';
        out += (*found == u'\\') ? u'\\' : u'n';
        start = at + 1;
    }
}

// The first CR at or after `from`, or `size`. Eight units are tested at a
// time first, a loop the compiler turns into one vector compare: a GUID list
// has a CR every 24 units, so longer blocks would mostly hold one.
std::size_t find_cr(const char16_t* units, std::size_t from, std::size_t size) {
    constexpr std::size_t block = 8;
    while (size - from >= block) {
        unsigned crs = 0;
        for (std::size_t i = 0; i < block; ++i) crs += units[from + i] == u'\r';
        if (crs != 0) break;
        from += block;
    }
    while (from < size && units[from] != u'\r') ++from;
    return from;
}

}  // namespace

std::u16string file_path(const std::u16string& exchange_dir, std::u16string_view name) {
    std::u16string path;
    path.reserve(exchange_dir.size() + 1 + name.size());
    path += exchange_dir;
    path += u'\\';
    path += name;
    return path;
}

void trim_in_place(std::u16string& text) {
    const auto last = std::find_if_not(text.rbegin(), text.rend(), is_blank).base();
    text.erase(last, text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), is_blank));
}

void remove_cr_in_place(std::u16string& text) {
    // Each run of units between two CRs moves down in one piece: a GUID list
    // from the external application has a CR on every line, and a run of a
    // whole GUID moved at once beats moving unit by unit.
    char16_t* const units = text.data();
    const std::size_t size = text.size();
    std::size_t kept = find_cr(units, 0, size);
    std::size_t from = kept;
    while (from < size) {
        ++from;   // over the CR
        const std::size_t next = find_cr(units, from, size);
        std::memmove(units + kept, units + from, (next - from) * sizeof(char16_t));
        kept += next - from;
        from = next;
    }
    text.resize(kept);
}

bool same_text(std::u16string_view a, std::u16string_view b) {
    // memcmp, not the traits' unit loop: an idle poll compares whole lists.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

void append_guid(std::u16string& list, std::u16string_view guid) {
    if (!list.empty()) list += u'\n';
    list += guid;
}

void append_property_line(std::u16string& out, const viewer::Property& property, char16_t decimal_separator) {
    // Escaping works unit by unit, so escaping the parts equals escaping the line.
    if (property.name) append_escaped(out, property.name);
    out += u" = ";
    NumberText scratch;
    append_escaped(out, value_view(property, decimal_separator, scratch));
}

}  // namespace exchange
