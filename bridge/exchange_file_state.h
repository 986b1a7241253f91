// What the plug-in knows of File.fenwa or GUID.fenwa beyond its echo guard:
// whether the guard still holds what the file held at the plug-in's last
// read or write, and a publish that could not be written.
//
// A publish that fails (the external application holds the file) is written
// at a later poll, before that file is read, so that the file's old content
// never undoes the user's model or selection. But when the external
// application has written the file since the write failed, what it wrote is
// a newer request: it wins, and the pending write is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

class ExchangeFileState {
public:
    // The plug-in has just read the file or written it whole: the guard
    // holds the file's (normalised) content.
    void in_step() { guard_is_file = true; }
    // The guard changed without the file (emptied, or given a text that was
    // not written), or the file holds something the guard does not.
    void out_of_step() { guard_is_file = false; }
    bool guard_holds_file() const { return guard_is_file; }

    // A write of the guard's new text failed. `file_now`: the file's
    // normalised content read just after, when it could be read; else the
    // content known from before stands: what the file held at an earlier
    // failure, or the guard's text before the change while it held the
    // file's content.
    void write_failed(std::optional<std::u16string> file_now, const std::u16string& guard_before)
    {
        if (file_now)
            content_then = std::move(file_now);
        else if (!pending)
            content_then = guard_is_file ? std::optional<std::u16string>(guard_before) : std::nullopt;
        pending = true;
        guard_is_file = false;
    }
    void write_done()
    {
        drop_pending_write();
        guard_is_file = true;
    }
    bool write_pending() const { return pending; }
    // True when the file, read now and normalised, no longer holds what it
    // held when the write failed: someone else has written it since. When
    // that content is not known the file counts as unchanged, and the
    // user's newer choice is written.
    bool overtaken_by(std::u16string_view file_now) const { return content_then && file_now != *content_then; }
    void drop_pending_write()
    {
        pending = false;
        content_then.reset();
    }

    // A new exchange session: nothing pending, nothing known.
    void reset()
    {
        drop_pending_write();
        guard_is_file = false;
    }

private:
    bool guard_is_file = false;
    bool pending = false;
    std::optional<std::u16string> content_then;
};
