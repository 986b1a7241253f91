// The instances of a STEP physical file (ISO 10303-21), indexed by id. The
// file is split once into instances; their attributes are parsed on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ifc::step {

struct Instance {
    std::uint64_t id = 0;
    std::string_view entity;  // keyword in upper case; empty for a complex instance "#1=(A()B());"
    std::string_view args;    // the text between the outer parentheses (points into the file)
};

class File {
public:
    // Splits `text`, which must outlive the File. Throws ReadError.
    explicit File(std::string_view text);
    File(const File&) = delete;  // instances point into upper_names_
    File& operator=(const File&) = delete;

    const std::string& schema() const { return schema_; }
    const std::vector<Instance>& instances() const { return instances_; }
    // The index of instance #id in instances(), or npos.
    std::size_t index_of(std::uint64_t id) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // "line 12" for a position in the file; "line 12, #5 IFCWALL" for an instance.
    std::string where(std::size_t offset) const;
    std::string where(const Instance& instance) const;

private:
    void read_header_entity(std::string_view statement);
    void add_instance(std::string_view statement);
    std::string_view upper_case(std::string_view keyword);
    void build_index();

    std::string_view text_;
    std::string schema_;
    std::vector<Instance> instances_;
    std::vector<std::uint32_t> dense_index_;  // id -> index + 1, when ids are dense enough
    std::unordered_map<std::uint64_t, std::uint32_t> sparse_index_;
    std::unordered_set<std::string> upper_names_;  // for keywords written in lower case
};

// Helpers shared with the attribute parser.
bool is_space(char c);
// Skips white space and /* comments */ from `pos`; throws on an open comment.
std::size_t skip_space(std::string_view text, std::size_t pos);
// `pos` is at the opening quote; returns the position after the closing one.
std::size_t skip_string(std::string_view text, std::size_t pos);

}  // namespace ifc::step
