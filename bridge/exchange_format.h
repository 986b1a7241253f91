// The text layer of the exchange folder: file names and paths, normalising
// what the external application writes, and building what the plug-in writes.
// Pure text work: no files and no viewer calls.
#pragma once

#include <bit>
#include <concepts>
#include <string>
#include <type_traits>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/unit_scan.h"
#include "host/viewer_records.h"

namespace exchange {

inline constexpr std::u16string_view model_file_name = u"File.fenwa";
inline constexpr std::u16string_view guid_file_name = u"GUID.fenwa";
inline constexpr std::u16string_view properties_file_name = u"Properties.fenwa";

// The folder, one backslash, the name: always joined this way, so an empty
// folder gives "\File.fenwa" and a drive root "C:\" gives "C:\\File.fenwa".
std::u16string file_path(const std::u16string& exchange_dir, std::u16string_view name);

// A text whose first unit's low byte is 0xFF (U+00FF, U+01FF, U+FEFF...)
// begins with the byte every reader, the plug-in's own too, takes for a mark
// and drops with the byte after it: written as it is, it would lose that
// unit. Such a text is written with a mark in front, which readers skip.
constexpr bool begins_like_a_mark(std::u16string_view text)
{
    return !text.empty() && (text.front() & 0xFFu) == 0xFFu;
}

// Removes every unit up to U+0020 (blanks, CR, LF, other controls) at both
// ends, in the text's own buffer: a poll of a large file makes no copy of it.
void trim_in_place(std::u16string& text);

// The folder path read from main.cfg. The plug-in writes it bare, but an
// editor may save it with a byte-order mark and a final line end: a leading
// U+FEFF is dropped, then the text is trimmed like an exchange file.
void normalise_config_folder(std::u16string& folder);

// Removes every CR, wherever it stands (the external application may write
// CR LF), in the text's own buffer.
void remove_cr_in_place(std::u16string& text);

// Exact comparison, code unit by code unit: no case folding, no normalising.
bool same_text(std::u16string_view a, std::u16string_view b);

// Calls each(line, line_end) for every line of [first, last), the lines
// being what LF separates: "a\nb" gives a and b, "a\n" gives a and an empty
// line, and an empty text one empty line. No LF is part of a line; a CR
// stays where it is. The text is scanned once, a block of units at a time,
// each block's LFs found together: where the next block starts never waits
// for where the last line ended. `Unit` is char16_t for a list as read,
// char for one converted to 8 bits; a line of a mutable text may be changed
// in place (its LF turned into the terminator its call needs), but no unit
// after its LF. An `each` that returns bool stops the walk by returning
// false; the result is false then, true when every line was seen.
template <class Unit, class Each>
bool for_each_line(Unit* first, Unit* last, Each&& each)
{
    using Text = std::conditional_t<sizeof(Unit) == 1, char, char16_t>;
    const auto line_ends_at = [&](Unit* line, Unit* end) -> bool {
        if constexpr (std::is_same_v<decltype(each(line, end)), bool>) {
            return each(line, end);
        } else {
            each(line, end);
            return true;
        }
    };
    Unit* line = first;
    Unit* at = first;
    for (; last - at >= unit_block; at += unit_block) {
        for (unsigned lfs = block_matches(reinterpret_cast<const Text*>(at), Text('\n')); lfs != 0; lfs &= lfs - 1) {
            Unit* const end = at + std::countr_zero(lfs);
            if (!line_ends_at(line, end))
                return false;
            line = end + 1;
        }
    }
    for (; at != last; ++at) {
        if (*at == Unit('\n')) {
            if (!line_ends_at(line, at))
                return false;
            line = at + 1;
        }
    }
    return line_ends_at(line, last);
}

// Appends a GUID to an LF-separated list: an LF first unless the list is empty.
void append_guid(std::u16string& list, std::u16string_view guid);

// Appends one line of Properties.fenwa: name (null: empty), " = ", the
// value text by the property's type code, the whole escaped. No line
// separator is added; the caller writes LF between lines.
// - text (0): the text; nothing when it is null.
// - real (1): like printf "%.15g" (15 significant digits, exponent form as
//   that gives it: 1e+20, 1e-07, 1.23456789012346e+17; nan, inf, -inf), with
//   '.' replaced by `decimal_separator`.
// - integer (2): truncated toward zero to a signed 32-bit integer; a value
//   outside that range, or NaN, gives -2147483648.
// - boolean (3): "true" when not zero (NaN too), "false;" for 0 and -0.
// - any other code: nothing.
// Escaping: every backslash doubled, then every LF written as backslash n.
// CR stays as it is.
void append_property_line(std::u16string& out, const viewer::Property& property, char16_t decimal_separator);

}  // namespace exchange
