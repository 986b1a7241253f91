// Answers the folder dialog that the plug-in runs modally on the main
// thread: a watcher thread finds the dialog window (class #32770) of this
// process and either cancels it or enters a path and confirms it.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct DialogAnswer {
    bool cancel = true;
    std::u16string path;   // entered into the file-name box, then confirmed
};

void start_dialog_watcher();
// Answers for the next dialogs, in order; a dialog with no answer waiting is
// cancelled and reported as unexpected.
void queue_dialog_answer(const DialogAnswer& answer);
void clear_dialog_answers();
int dialog_answers_waiting();
// What the watcher did since the last call (one line per dialog).
std::vector<std::string> take_dialog_reports();

}  // namespace sim
