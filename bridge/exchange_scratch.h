// The working memory of the exchange's operations, reused from one event to
// the next so that polling or publishing a large list does not fault in
// fresh pages each time.
//
// One set belongs to the event that the viewer's message loop started. The
// viewer may run its loop again inside a call of the plug-in (a progress
// display does), and so raise an event inside an event: that nested event
// works in a set of its own, so nothing it does can move or free memory an
// operation further up the stack still reads. Large buffers go back only at
// the end of the outermost event, when nothing can hold them any more.
#pragma once

#include <string>
#include <vector>

#include "host/viewer_records.h"

struct ExchangeScratch {
    // What a poll read from GUID.fenwa. It stays as large as that file while
    // a huge list stays there: every poll reads the file whole again.
    std::u16string poll_text;
    std::u16string model_poll_text;   // what a poll read from File.fenwa
    // The GUID list of a selection report, built where the guard before the
    // last one lay: the two swap at each publish.
    std::u16string selection_text;
    std::string guid_list_ansi;
    std::vector<viewer::ObjectId> selection_ids;
    std::vector<viewer::ObjectInfo2> selection_infos;
    std::vector<viewer::Property> property_records;
    std::vector<viewer::ObjectId> guid_ids;   // the ids of an applied list

    // At the end of an outermost event: gives back what only a huge list
    // needed, but the read buffer of GUID.fenwa, which the next poll needs
    // again while the huge list stays (the poll that reads decides).
    void give_back_large();
    // When the exchange ends: the read buffer too.
    void give_back_all_large();
};

// A text keeps the memory of what it holds, not of an earlier, much larger
// one. Used for the guards and for the read buffer of GUID.fenwa: while a
// huge list stays there every poll reads it whole again, and fresh pages
// for it at every poll cost far more than the read itself.
void fit_to_text(std::u16string& text);
