// How fenwa-peer prints what it reads: UTF-8, one item per line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fenwa_exchange.h"

namespace fenwa_peer {

// `text` as a JSON string literal, quotes included.
std::string json_string(std::string_view utf8);

// The texts as a JSON array on one line.
std::string json_texts(const std::vector<std::u16string>& texts);

// The properties as a JSON array of {"name", "value"} objects: one a line,
// or all on one line when `one_line`.
std::string json_properties(const std::vector<fenwa_exchange::Property>& properties, bool one_line);

// Each GUID on its own line, `indent` before it.
void print_guids(std::ostream& out, const std::vector<std::u16string>& guids,
                 std::string_view indent = {});

// "name = value" per property, `indent` before it; a value's further lines
// follow on lines of their own, indented by `continued` (empty: not at all),
// or a JSON array of {"name", "value"} objects.
void print_properties(std::ostream& out, const std::vector<fenwa_exchange::Property>& properties,
                      bool json, std::string_view indent = {}, std::string_view continued = {});

}  // namespace fenwa_peer
