// What native tests can steer in the headless POSIX backend: the values the
// system would give, and the window, timer and folder dialog a user would drive.
// Only unit tests and benchmarks link it (fenwa_headless_testing); the
// product's layers can neither include this header nor link its functions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/records.h"
#include "platform/platform.h"

namespace platform::headless {

// --- what the system reports (unset: the real process's values) ----------
void set_module_file_name(std::optional<std::u16string> name);
void set_known_folder(KnownFolder folder, std::optional<std::u16string> path);
void set_decimal_separator(char16_t separator);   // '.' until set
// Paths use '\' like Windows; the backend turns each into '/' before it opens.
std::string native_path(const std::u16string& path);

// --- the polling window ----------------------------------------------------
using WindowState = WindowRecord;   // what the core set on the window
// While set, create_window makes no window and returns null, as when the
// system refuses one.
void refuse_windows(bool refuse);
// While set, a window's set_timer that would start its timer fails, as when
// the system has no timer left; stopping one still works.
void refuse_timers(bool refuse);
// Every window alive now, oldest first.
std::vector<Window*> windows();
WindowState state(const Window* window);   // as it stands now
// Delivers a message as the message loop would; true when the window handled it.
bool deliver_message(Window* window, unsigned message);
void deliver_tick(Window* window);   // a WM_TIMER, also one left in the queue after the timer stopped
// Another window of the class has told this one that its claim changed.
void deliver_claims_changed(Window* window);
// The claims of other viewers' windows (in other processes) as this one reads them.
void set_foreign_claims(std::vector<ExchangeClaim> claims);
void show(Window* window);

// --- the folder dialog -----------------------------------------------------
// The next pick_folder answers with this folder, or cancels when empty.
void answer_folder_dialog(std::optional<std::u16string> folder);
// What the message loop runs while the next folder dialog is open (a tick,
// the viewer's events), before the dialog answers.
void run_during_folder_dialog(std::function<void()> loop);
std::vector<FolderDialogCall> folder_dialog_calls();   // every pick_folder since reset(), oldest first

// --- the platform functions the core calls ---------------------------------
// After record_calls(), each function of this backend that is called adds its
// name to recorded_calls(), in order: the names of platform.h, "open_file" for
// the file table's open (its other entries only act on a file opened so) and
// "Window::set_timer" ... "Window::~Window" for the window's operations.
// Nothing is recorded until asked for, so that long runs keep no record.
void record_calls();
const std::vector<std::string>& recorded_calls();

// --- the plug-in's boundary --------------------------------------------------
// Events dropped with an exception (event_dropped()) since the last reset().
int dropped_events();

void reset();   // forget every setting above, the record included, and put the native file table back
}  // namespace platform::headless
