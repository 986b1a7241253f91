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

void print_guids(std::ostream& out, const std::vector<std::u16string>& guids,
                 std::string_view indent) {
    for (const std::u16string& guid : guids)
        out << indent << fenwa_exchange::utf16_to_utf8(guid) << '\n';
}

void print_properties(std::ostream& out, const std::vector<fenwa_exchange::Property>& properties,
                      bool json, std::string_view indent) {
    using fenwa_exchange::utf16_to_utf8;
    if (!json) {
        for (const auto& property : properties)
            out << indent << utf16_to_utf8(property.name) << " = " << utf16_to_utf8(property.value) << '\n';
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < properties.size(); ++i) {
        out << (i == 0 ? "\n  " : ",\n  ") << "{\"name\": " << json_string(utf16_to_utf8(properties[i].name))
            << ", \"value\": " << json_string(utf16_to_utf8(properties[i].value)) << '}';
    }
    out << (properties.empty() ? "]\n" : "\n]\n");
}

}  // namespace fenwa_peer
