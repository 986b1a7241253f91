// The stand-in viewer as an integrator sees it: what the user does (select,
// open a model, the exchange toggle) and what the viewer then shows, told as
// JSON lines: each model load, each change of the selection, whoever caused
// it, and each switch of the exchange.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// A command the viewer refuses (no such object, no such file...): told as an
// error line with text(), whole: the command it quotes may hold a NUL, where
// what() would end.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& text) : std::runtime_error(text), text_(text) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

namespace session {

// Watches the plug-in's load_ifc calls, so that a load it asks for and the
// viewer cannot carry out is told ("load-failed"). Call after install_handlers.
void watch_plugin_loads();

// The ready line has told that the exchange is on.
void exchange_told();

// The user's actions; each throws CommandError when the viewer refuses it.
void user_select(const std::vector<std::string>& guids);   // empty: clears the selection
void user_open(const std::u16string& path);
void user_exchange(bool on);   // clicks the toggle when it is not in that state
void send_read_now();          // message 1025 to Tfrm_fenwa, as the external application sends it

bool exchange_on();

// Prints what happened since the last report: the exchange switched, the
// models loaded (or refused), the selection as it now stands when it changed
// or when the user just selected.
void report();

}  // namespace session

}  // namespace sim
