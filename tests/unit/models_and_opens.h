// What the tests of events inside the plug-in's own calls share: models the
// viewer can open, with the same GUIDs and other ids, and a record of every
// file the plug-in opens.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace bridge_test {

// The objects of a model: g1, g2, g3 as first_id and on; each object's one
// property names the model, so that Properties.fenwa tells which model it
// came from ("Name = <guid> in <model>").
inline std::vector<fake::Object> model_of(viewer::ObjectId first_id, const std::u16string& name) {
    std::vector<fake::Object> objects;
    const std::u16string guids[] = {g1, g2, g3};
    for (int i = 0; i < 3; ++i)
        objects.push_back({first_id + i, guids[i], {fake::PropertySet{1, {fake::text(u"Name", guids[i] + u" in " + name)}}}});
    return objects;
}

// Every file the plug-in opened since the record began, in order, by name
// and mode: "GUID.fenwa rb", "GUID.fenwa.tmp wb".
inline std::vector<std::string> opens;

inline std::FILE* noting_open(const std::u16string& path, const char* mode) {
    const std::size_t slash = path.find_last_of(u"\\/");
    opens.push_back(fake::utf8(path.substr(slash == std::u16string::npos ? 0 : slash + 1)) + " " + mode);
    return platform::native_file_api().open(path, mode);
}

// Begins the record: the file table's open notes each file from now on.
inline void note_opens() {
    opens.clear();
    platform::file_api().open = noting_open;
}

}  // namespace bridge_test
