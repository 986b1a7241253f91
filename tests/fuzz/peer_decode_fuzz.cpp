// Fuzz target: the C++ peer's conformance decoder (tools/fenwa-peer/
// fenwa_exchange.h) on any file content: decode() against the format in plain
// words, the GUID list and the model path against plain normalising, the
// property lines split where the LFs are, and UTF-8 round trips of what
// decode() gives.
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange_model.h"
#include "fenwa_exchange.h"
#include "fuzz_check.h"

namespace {

// A text without lone surrogates survives UTF-16 -> UTF-8 -> UTF-16.
bool well_formed(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xDC00 && unit < 0xE000) return false;
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return false;
            ++i;
        }
    }
    return true;
}

std::size_t count_lf(const std::u16string& text) {
    std::size_t count = 0;
    for (char16_t unit : text) count += unit == u'\n';
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ExchangeModel model;
    model.bytes.assign(reinterpret_cast<const char*>(data), size);
    model.skip_mark();
    const std::u16string expected = model.next_text();

    const std::u16string text = fenwa_exchange::decode(model.bytes);
    CHECK(text == expected);

    CHECK(fenwa_exchange::model_path_from_text(text) == fuzz::model_trim(text));

    const std::u16string list = fuzz::model_remove_cr(fuzz::model_trim(text));
    const auto guids = fenwa_exchange::guids_from_text(text);
    CHECK(guids.size() == (list.empty() ? 0 : count_lf(list) + 1));
    std::u16string joined;
    for (std::size_t i = 0; i < guids.size(); ++i) joined += (i ? u"\n" : u"") + guids[i];
    CHECK(joined == list);

    // One property a line: a CR before an LF goes, and a final line end
    // starts no empty line.
    std::u16string property_lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != u'\r' || i + 1 == text.size() || text[i + 1] != u'\n') property_lines += text[i];
    if (!property_lines.empty() && property_lines.back() == u'\n') property_lines.pop_back();
    const auto properties = fenwa_exchange::properties_from_text(text);
    CHECK(properties.size() == (property_lines.empty() ? 0 : count_lf(property_lines) + 1));

    // Invalid UTF-8 becomes U+FFFD; valid UTF-16 comes back unit for unit.
    if (well_formed(text)) CHECK(fenwa_exchange::utf8_to_utf16(fenwa_exchange::utf16_to_utf8(text)) == text);
    const std::string_view raw(model.bytes);
    const std::u16string from_utf8 = fenwa_exchange::utf8_to_utf16(raw);
    CHECK(well_formed(from_utf8));
    CHECK(fenwa_exchange::utf8_to_utf16(fenwa_exchange::utf16_to_utf8(from_utf8)) == from_utf8);
    return 0;
}
