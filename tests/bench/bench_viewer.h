// A lean in-memory viewer for the benchmarks: a model of N objects with IFC
// GUIDs, a selection, and property sets, answered through the viewer::p_*
// pointers with as little work per call as a real viewer could do (array
// look-ups, no allocation), so that the time measured is the plug-in's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/viewer_records.h"

namespace bench {

// The 22-character IFC GUID of object `index` (0-based); the viewer's id of
// that object is index + 1.
std::string guid_of(std::size_t index);

// The GUIDs of the first N objects as the plug-in hands them to the viewer:
// one buffer, each GUID ended by a zero byte where its LF was. The viewer's
// part of an apply is timed on these, so that it touches memory as it does
// inside the apply.
class ZeroSeparatedGuids {
public:
    explicit ZeroSeparatedGuids(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            starts_.push_back(texts_.size());
            texts_ += guid_of(i);
            texts_ += '\0';
        }
    }
    std::size_t count() const { return starts_.size(); }
    const char* text(std::size_t index) const { return texts_.data() + starts_[index]; }

private:
    std::string texts_;
    std::vector<std::size_t> starts_;
};

// Makes the plug-in's GUID guard differ from the file, so that the next poll
// applies the list again: the guard takes `spare` (at first a copy of the
// list) changed in one unit, and `spare` takes the guard's old text. Nothing
// is copied or cleared, so memory stays as in live use, where each new list
// replaces the last one.
template <class GuardedFile>
void make_guard_stale(GuardedFile& file, std::u16string& spare)
{
    if (!spare.empty())
        spare[0] ^= 1;
    file.take_for_publish(spare);
}

// The viewer's part of an apply alone: one calculate_object_id per GUID of
// `guids` into `ids` (sized to them), then select, select_many,
// apply_select_rules and invalidate, as the plug-in calls them for a list.
// Timed alone, it is taken off the plug-in's figure: the viewer's own time
// is not the plug-in's.
void apply_viewer_calls(const ZeroSeparatedGuids& guids, std::vector<viewer::ObjectId>& ids);

// The viewer's part of a publish alone: the calls the plug-in makes for a
// selection report (get_selected to count and to fill, get_object_info2, and
// for the first object its property sets and their properties), into
// buffers kept from one call to the next as the plug-in keeps its own.
class PublishViewerCalls {
public:
    void operator()();

private:
    std::vector<viewer::ObjectId> ids;
    std::vector<viewer::ObjectInfo2> infos;
    std::vector<viewer::PropertySet> sets;
    std::vector<viewer::Property> properties;
};

struct PropertyTexts {
    std::u16string name;
    std::u16string text;   // the value of a text property
};

class BenchViewer {
public:
    // Installs the viewer functions the exchange calls; uninstalls them when destroyed.
    BenchViewer();
    ~BenchViewer();
    BenchViewer(const BenchViewer&) = delete;
    BenchViewer& operator=(const BenchViewer&) = delete;

    // A model of `count` objects, all of them selected.
    void set_objects(std::size_t count);
    // Gives object `id` `count` properties in sets of `per_set`, the four
    // value kinds in turn (text, real, integer, boolean).
    void set_properties(viewer::ObjectId id, std::size_t count, std::size_t per_set = 10);

    std::size_t selected_count() const { return last_selection_count; }

private:
    friend struct BenchViewerCalls;
    std::vector<std::u16string> guids;          // UTF-16, as get_object_info2 hands them out
    std::vector<viewer::ObjectId> selection;
    viewer::ObjectId properties_owner = 0;
    std::vector<viewer::PropertySet> sets;
    std::vector<std::vector<viewer::Property>> set_properties_of;   // by set id
    std::vector<PropertyTexts> property_texts;
    std::size_t last_selection_count = 0;
};

}  // namespace bench
