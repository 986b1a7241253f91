/*
 * Turns the exchange's UTF-16 texts and name/value properties into UTF-8 output, either as JSON
 * built by hand or as plain indented lines. json_string is the one escaping step that json_texts
 * and json_properties build on. print_properties chooses between the multi-line JSON array and
 * "name = value" lines.
 */
#include "peer_output.h"

#include <cstdio>

namespace fenwa_peer {

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;   // UTF-8 passes through; JSON allows it unescaped
            }
        }
    }
    return out + "\"";
}

std::string json_texts(const std::vector<std::u16string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "" : ", ") + json_string(fenwa_exchange::utf16_to_utf8(texts[i]));
    return out + "]";
}

std::string json_properties(const std::vector<fenwa_exchange::Property>& properties, bool one_line) {
    using fenwa_exchange::utf16_to_utf8;
    std::string out = "[";
    for (std::size_t i = 0; i < properties.size(); ++i) {
        // One line puts ", " between items; otherwise each object opens its own line, indented by
        // two spaces, so two properties give "[\n  {...},\n  {...}\n]".
        out += one_line ? (i == 0 ? "" : ", ") : (i == 0 ? "\n  " : ",\n  ");
        out += "{\"name\": " + json_string(utf16_to_utf8(properties[i].name)) +
               ", \"value\": " + json_string(utf16_to_utf8(properties[i].value)) + "}";
    }
    // An empty list stays "[]" in both forms, since no item opened a line that would need closing.
    return out + (properties.empty() || one_line ? "]" : "\n]");
}

void print_guids(std::ostream& out, const std::vector<std::u16string>& guids,
                 std::string_view indent) {
    for (const std::u16string& guid : guids)
        out << indent << fenwa_exchange::utf16_to_utf8(guid) << '\n';
}

void print_properties(std::ostream& out, const std::vector<fenwa_exchange::Property>& properties,
                      bool json, std::string_view indent, std::string_view continued) {
    using fenwa_exchange::utf16_to_utf8;
    if (json) {
        out << json_properties(properties, false) << '\n';
        return;
    }
    for (const auto& property : properties) {
        std::string line = utf16_to_utf8(property.name) + " = " + utf16_to_utf8(property.value);
        // After each newline in the joined text, `continued` is inserted, so a value "a\nb" with
        // continued "    " prints as "name = a" and then "    b" on the next line.
        if (!continued.empty())
            for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1))
                line.insert(at + 1, continued);
        out << indent << line << '\n';
    }
}

}  // namespace fenwa_peer
