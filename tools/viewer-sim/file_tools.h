// File work of the simulator (the external application's writes, checks,
// scratch folders), with UTF-16 paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

bool make_folders(const std::u16string& path);   // with missing parents
void remove_tree(const std::u16string& path);
bool remove_file(const std::u16string& path);
bool file_exists(const std::u16string& path);
std::optional<std::vector<std::uint8_t>> read_bytes(const std::u16string& path);
// Creates the file's folder, then writes (or appends) the bytes; false on failure.
bool write_bytes(const std::u16string& path, const std::vector<std::uint8_t>& bytes, bool append = false);
std::u16string parent_folder(const std::u16string& path);

// <local application data>\BIM Vision\plugins\fenwa\main.cfg
std::u16string config_file_path();

}  // namespace sim
