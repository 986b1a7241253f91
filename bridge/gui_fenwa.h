// The plug-in's hidden polling window: its timer polls the exchange folder
// while the exchange is on, message 1025 from the external application polls
// at once, and it carries the folder dialog of the options button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/viewer_records.h"
#include "platform/platform.h"

class Plugin;

// The message the external application posts or sends to poll at once.
inline constexpr unsigned poll_message = 0x0400 + 1;   // WM_USER + 1

class Tfrm_fenwa final : private platform::WindowEvents {
public:
    // The folder picker: existing file-system folders only.
    class TFileOpenDialog {
    public:
        explicit TFileOpenDialog(Tfrm_fenwa& owner) : owner(owner) {}
        // Modal; true when the user confirmed a folder, which is then in file_name.
        bool execute();
        std::u16string file_name;

    private:
        Tfrm_fenwa& owner;
    };

    class TTimer {
    public:
        explicit TTimer(Tfrm_fenwa& owner) : owner(owner) {}
        // True only while the system's timer runs: never without the window.
        bool enabled() const { return is_enabled; }
        // False when the timer should run and does not: no window, or the
        // system would not start it.
        bool set_enabled(bool enabled);
        static constexpr unsigned interval = 1000;   // ms

    private:
        Tfrm_fenwa& owner;
        bool is_enabled = false;
    };

    // The system may refuse the window (has_window() false): then there is
    // no timer and no message 1025, and only the folder dialog works.
    explicit Tfrm_fenwa(Plugin* plugin);
    ~Tfrm_fenwa();
    Tfrm_fenwa(const Tfrm_fenwa&) = delete;
    Tfrm_fenwa& operator=(const Tfrm_fenwa&) = delete;

    bool has_window() const { return window != nullptr; }
    // What the user's other viewers see of this one (returned with its
    // window filled in), and what they claim; nothing without the window.
    platform::ExchangeClaim set_claim(platform::ExchangeClaim claim);
    std::vector<platform::ExchangeClaim> other_claims() const;

    // True when the message was handled here; false sends it on unchanged.
    bool WndProc(unsigned message);
    void timerTimer();
    void FormShow();
    void update_gui_colors();

    TFileOpenDialog open_dialog;
    TTimer timer;
    Plugin* plugin;
    viewer::Handle viewer_handle;

private:
    bool on_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override;
    void on_show() override;
    void on_timer() override;
    void on_claims_changed() override;

    std::unique_ptr<platform::Window> window;
};
