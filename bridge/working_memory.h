// The working memory of the exchange's operations, reused from one event to
// the next so that polling or publishing a large list does not fault in
// fresh pages each time. Only the outermost event works (exchange.h), so
// one set serves them all. Nothing in it outlives the event that filled it.
//
// A huge list (millions of objects) needs tens of megabytes here. While
// huge lists keep coming, that memory is kept from one to the next: taking
// it afresh for each would cost more than the list's own bytes. The first
// event that handles no huge list (an idle poll, a small list) gives it back.
#pragma once

#include <cstddef>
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
    std::u16string properties_text;   // Properties.fenwa as it is to be written
    std::vector<viewer::ObjectId> guid_ids;   // the ids of an applied list

    // An operation filled a buffer here with `bytes` for its list: a list
    // above what is kept between lists is huge.
    void note_use(std::size_t bytes);
    // The outermost event ends. When it handled a huge list the memory stays
    // for the next one; else what only a huge list needed goes back.
    void event_ended();

private:
    bool huge_list = false;   // in the event now running
};

// A text keeps the memory of what it holds, not of an earlier, much larger
// one. Used for the guards and for the read buffer of GUID.fenwa: while a
// huge list stays there every poll reads it whole again, and fresh pages
// for it at every poll cost far more than the read itself.
void fit_to_text(std::u16string& text);
// Gives back a text's memory when it is large, whatever it holds.
void give_back_if_large(std::u16string& text);
