// Fuzz target: a property line escaped by the plug-in and decoded by the
// external application's side (tools/fenwa-peer/fenwa_exchange.h) gives the
// line back, and the escaped line never holds an LF. The input is a name and
// a value in UTF-16 units; the first byte says where the name ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/exchange_format.h"
#include "fuzz_check.h"
#include "fenwa_exchange.h"

namespace {

// Up to the first zero unit, as the viewer's zero-terminated texts end.
std::u16string up_to_zero(const std::u16string& text) {
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::u16string units;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::size_t name_length = units.empty() ? 0 : data[0] % (units.size() + 1);
    const std::u16string name = units.substr(0, name_length);
    const std::u16string value = units.substr(name_length);

    // The line the plug-in writes for a text property of the viewer (whose
    // texts end at a zero unit) holds no LF, and the peer's decoder gives
    // back exactly the line that was escaped.
    const std::u16string viewer_name = up_to_zero(name);
    const std::u16string viewer_value = up_to_zero(value);
    viewer::Property property{};
    property.name = viewer_name.c_str();
    property.type = viewer::property_text;
    property.value.text = viewer_value.c_str();
    std::u16string written;
    exchange::append_property_line(written, property, u'.');
    CHECK(written.find(u'\n') == std::u16string::npos);
    CHECK(fenwa_exchange::unescape_line(written) == viewer_name + u" = " + viewer_value);

    // Two such lines in a Properties.fenwa: the peer reads two properties, and
    // splits them where the plug-in joined name and value unless the name
    // itself makes an earlier " = " (a name ending in " =", say). A CR that
    // ends the first line is taken for the CR of a CR LF and goes.
    const std::u16string file_text = written + u'\n' + written;
    const auto properties = fenwa_exchange::properties_from_text(file_text);
    CHECK(properties.size() == 2);
    const std::u16string first_line = written.ends_with(u'\r') ? written.substr(0, written.size() - 1) : written;
    CHECK(properties[0] == fenwa_exchange::split_property(fenwa_exchange::unescape_line(first_line)));
    CHECK(properties[1] == fenwa_exchange::split_property(fenwa_exchange::unescape_line(written)));
    if ((viewer_name + u" = ").find(u" = ") == viewer_name.size()) {
        CHECK(properties[1].name == viewer_name);
        CHECK(properties[1].value == viewer_value);
    }
    return 0;
}
