#include "bridge/model_path.h"

#include <array>

namespace exchange {

namespace {

bool is_separator(char16_t unit)
{
    return unit == u'\\' || unit == u'/';
}

bool is_ascii_letter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

char16_t ascii_upper(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// `text` equals `upper`, an upper-case name, in any letter case.
bool equals_ignoring_ascii_case(std::u16string_view text, std::u16string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ascii_upper(text[i]) != upper[i])
            return false;
    return true;
}

bool starts_with_ignoring_ascii_case(std::u16string_view text, std::u16string_view upper)
{
    return text.size() >= upper.size() && equals_ignoring_ascii_case(text.substr(0, upper.size()), upper);
}

std::size_t find_separator(std::u16string_view text, std::size_t from = 0)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (is_separator(text[i]))
            return i;
    return std::u16string_view::npos;
}

// "X:\" and more.
bool is_drive_path(std::u16string_view path)
{
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == u':' && is_separator(path[2]);
}

// What follows the two leading separators of "\\server\share\...".
bool is_share_path(std::u16string_view rest)
{
    const std::size_t server_end = find_separator(rest);
    if (server_end == 0 || server_end == std::u16string_view::npos)
        return false;
    const std::u16string_view server = rest.substr(0, server_end);
    // "\\.\" and "\\?\" open the device namespaces, not a server.
    if (server == u"." || server.find(u'?') != std::u16string_view::npos)
        return false;
    const std::size_t share_end = find_separator(rest, server_end + 1);
    return share_end != std::u16string_view::npos && share_end > server_end + 1;
}

// Names that Windows opens as a device in the last part of a path, whatever
// the folder, also with an extension or a colon after them ("NUL.ifc",
// "COM1:"). The digits include the superscripts one to three.
bool is_reserved_device_name(std::u16string_view name)
{
    std::size_t end = 0;
    while (end < name.size() && name[end] != u'.' && name[end] != u':')
        ++end;
    while (end > 0 && name[end - 1] == u' ')
        --end;
    const std::u16string_view base = name.substr(0, end);
    static constexpr std::array<std::u16string_view, 6> plain = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (std::u16string_view reserved : plain)
        if (equals_ignoring_ascii_case(base, reserved))
            return true;
    if (base.size() != 4 || !(starts_with_ignoring_ascii_case(base, u"COM") || starts_with_ignoring_ascii_case(base, u"LPT")))
        return false;
    const char16_t digit = base[3];
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

std::u16string_view last_part(std::u16string_view path)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (is_separator(path[i]))
            start = i + 1;
    return path.substr(start);
}

bool has_drive_or_share_form(std::u16string_view path)
{
    if (is_drive_path(path))
        return true;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1]))
        return false;   // relative to the viewer's current folder or drive
    const std::u16string_view rest = path.substr(2);
    // The long forms: "\\?\C:\..." and "\\?\UNC\server\share\...".
    if (rest.size() >= 2 && rest[0] == u'?' && is_separator(rest[1])) {
        const std::u16string_view inner = rest.substr(2);
        if (starts_with_ignoring_ascii_case(inner, u"UNC") && inner.size() > 3 && is_separator(inner[3]))
            return is_share_path(inner.substr(4));
        return is_drive_path(inner);
    }
    return is_share_path(rest);
}

}  // namespace

bool is_model_path_to_load(std::u16string_view path)
{
    return has_drive_or_share_form(path) && !is_reserved_device_name(last_part(path));
}

}  // namespace exchange
