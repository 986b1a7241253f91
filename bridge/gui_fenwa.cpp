#include "bridge/gui_fenwa.h"

#include "bridge/plugin.h"
#include "bridge/ribbon_texts.h"
#include "framework/event_boundary.h"
#include "host/viewer_functions.h"

namespace {

// The form's stored description.
struct FormDescription {
    const char16_t* class_name;
    const char16_t* caption;
    int client_width;
    int client_height;
};
constexpr FormDescription frm_fenwa_form{u"Tfrm_fenwa", u"frm_fenwa", 264, 222};

// Shared by every window of this class while the DLL stays loaded.
bool first_show_done = false;

constexpr int gui_color_index = 1;
constexpr int first_show_offset = 40;

}  // namespace

Tfrm_fenwa::Tfrm_fenwa(Plugin* plugin)
    : open_dialog(*this), timer(*this), plugin(plugin), viewer_handle(plugin->viewer_handle)
{
    platform::WindowSpec spec;
    spec.class_name = frm_fenwa_form.class_name;
    spec.caption = frm_fenwa_form.caption;
    spec.owner = plugin->parent_window;   // a tool window owned by the viewer, not a child
    spec.client_width = frm_fenwa_form.client_width;
    spec.client_height = frm_fenwa_form.client_height;
    window = platform::create_window(plugin->instance, spec, *this);
}

Tfrm_fenwa::~Tfrm_fenwa() = default;

bool Tfrm_fenwa::WndProc(unsigned message)
{
    if (message != poll_message)
        return false;
    // The poll may end with the plug-in's unload, and this window with it:
    // nothing of the window is touched after it.
    plugin->exchange.read_fenwa_data();
    return true;
}

void Tfrm_fenwa::timerTimer()
{
    // A tick can still be queued after the timer was switched off.
    if (timer.enabled())
        plugin->exchange.on_tick();
}

void Tfrm_fenwa::FormShow()
{
    if (!window)
        return;
    if (!first_show_done) {
        viewer::ViewRect rect{};
        viewer::get_view_rect(viewer_handle, &rect);
        window->set_position(rect.left + first_show_offset, rect.top + first_show_offset);
        first_show_done = true;
        window->set_caption(viewer::text_or_empty(ribbon::text(viewer_handle, "btn_options")));
    }
    window->set_color(viewer::get_gui_color(viewer_handle, gui_color_index));
}

void Tfrm_fenwa::update_gui_colors()
{
    if (window)
        window->set_color(viewer::get_gui_color(viewer_handle, gui_color_index));
}

bool Tfrm_fenwa::on_message(unsigned message, std::uintptr_t, std::intptr_t)
{
    bool handled = true;   // a message whose handling was dropped goes no further
    guarded([&] { handled = WndProc(message); });
    return handled;
}

void Tfrm_fenwa::on_show()
{
    guarded([this] { FormShow(); });
}

void Tfrm_fenwa::on_timer()
{
    guarded([this] { timerTimer(); });
}

void Tfrm_fenwa::on_claims_changed()
{
    guarded([this] { plugin->exchange.on_claims_changed(); });
}

platform::ExchangeClaim Tfrm_fenwa::set_claim(platform::ExchangeClaim claim)
{
    return window ? window->set_claim(claim) : platform::ExchangeClaim{};
}

std::vector<platform::ExchangeClaim> Tfrm_fenwa::other_claims() const
{
    return window ? window->other_claims() : std::vector<platform::ExchangeClaim>{};
}

bool Tfrm_fenwa::TTimer::set_enabled(bool enabled)
{
    // A timer the system would not start is off: no tick comes.
    is_enabled = owner.window && owner.window->set_timer(enabled, interval) && enabled;
    return is_enabled == enabled;
}

bool Tfrm_fenwa::TFileOpenDialog::execute()
{
    std::u16string path = file_name;
    if (!platform::pick_folder(owner.plugin->parent_window, path))
        return false;
    file_name = path;
    return true;
}
