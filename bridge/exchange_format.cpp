#include "bridge/exchange_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/unit_scan.h"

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

void normalise_config_folder(std::u16string& folder) {
    if (!folder.empty() && folder.front() == u'\uFEFF')
        folder.erase(0, 1);
    trim_in_place(folder);
}

void remove_cr_in_place(std::u16string& text) {
    char16_t* const units = text.data();
    const std::size_t size = text.size();
    constexpr auto block = static_cast<std::size_t>(unit_block);
    std::size_t in = static_cast<std::size_t>(find_unit<char16_t>(units, units + size, u'\r') - units);   // nothing moves before the first CR
    std::size_t out = in;
    // Unit by unit until a block's worth of CRs are gone: from then on a
    // store of a block at `out`, or one that starts within a block past it,
    // lands wholly on units already read.
    while (in < size && in - out < block) {
        const char16_t unit = units[in++];
        units[out] = unit;
        out += unit != u'\r';
    }
    // Then a whole block at a time: where the next block starts never waits
    // for what this one holds, so the loads run ahead of the compares. A
    // block without CR is stored as it is; one with a single CR (a GUID
    // list has one every 24 units) is stored, then the units after the CR
    // are stored over it from the CR's place on. The second load reaches up
    // to a block past this one, which is still unread.
    while (size - in >= 2 * block) {
        const unsigned crs = move_block(units + in, units + out, u'\r');
        if (crs == 0) {
            out += block;
        } else if ((crs & (crs - 1)) == 0) {
            const auto cr = static_cast<std::size_t>(std::countr_zero(crs));
            // No overlap: the store ends at least a unit before the load starts.
            std::memcpy(units + out + cr, units + in + cr + 1, block * sizeof(char16_t));
            out += block - 1;
        } else {
            for (std::size_t i = in; i < in + block; ++i) {
                const char16_t unit = units[i];
                units[out] = unit;
                out += unit != u'\r';
            }
        }
        in += block;
    }
    for (; in < size; ++in) {
        const char16_t unit = units[in];
        units[out] = unit;
        out += unit != u'\r';
    }
    text.resize(out);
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
