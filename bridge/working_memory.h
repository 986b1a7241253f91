// The working memory of the exchange's operations, reused from one event to
// the next so that polling or publishing a large list does not fault in
// fresh pages each time. Only the outermost event works (exchange.h), so
// one set serves them all; what only a huge list needed goes back when that
// event ends.
#pragma once

#include <string>
#include <vector>

#include "host/viewer_records.h"

struct WorkingMemory {
    // The GUID list of a selection report, built where the guard before the
    // last one lay: the two swap at each publish.
    std::u16string selection_text;
    std::string guid_list_ansi;
    std::vector<viewer::ObjectId> selection_ids;
    std::vector<viewer::ObjectInfo2> selection_infos;
    std::vector<viewer::Property> property_records;
    std::vector<viewer::ObjectId> guid_ids;   // the ids of an applied list

    // Gives back what only a huge list needed.
    void give_back_large();
};

// A text keeps the memory of what it holds, not of an earlier, much larger
// one. Used for the guards and for the read buffer of GUID.fenwa: while a
// huge list stays there every poll reads it whole again, and fresh pages
// for it at every poll cost far more than the read itself.
void fit_to_text(std::u16string& text);
// Gives back a text's memory when it is large, whatever it holds.
void give_back_if_large(std::u16string& text);
