// The exchange's files, one record each: what the exchange knows of a file
// and what it still owes it. A file is added by adding its record to the
// Exchange; the polls and publishes work through the records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/exchange_scratch.h"
#include "host/viewer_records.h"

// File.fenwa or GUID.fenwa: a file that both sides write, with an echo guard.
//
// The guard holds the text the exchange last wrote into the file or last
// accepted from it, normalised as incoming text is compared: a file whose
// normalised text equals the guard is no change.
//
// A publish that fails (the external application holds the file) is written
// at a later poll, before the file is read, so that the file's old content
// never undoes the user's model or selection. But when the external
// application has written the file since the write failed, what it wrote is
// a newer request: it wins, and the pending write is dropped.
class GuardedFile {
public:
    // `drops_cr`: the external application may write CR LF, and the file is
    // compared free of CRs. `read_buffer`: where an event's polls read it.
    GuardedFile(std::u16string_view name, bool drops_cr, std::u16string ExchangeScratch::*read_buffer)
        : name(name), drops_cr(drops_cr), read_buffer(read_buffer)
    {
    }

    const std::u16string_view name;
    const bool drops_cr;
    std::u16string ExchangeScratch::* const read_buffer;
    std::u16string guard;

    // The exchange has just read the file or written it whole: the guard
    // holds the file's (normalised) content.
    void in_step() { guard_is_file = true; }
    // The guard changed without the file (emptied, or given a text that was
    // not written), or the file holds something the guard does not.
    void out_of_step() { guard_is_file = false; }

    // A write of the guard's new text failed. `file_now`: the file's
    // normalised content read just after, when it could be read. Else, when
    // the write opened the file (and so emptied it), what it holds is
    // unknown; when it never opened it, the content known from before
    // stands: what the file held at an earlier failure, or the guard's text
    // before the change while it held the file's content.
    void write_failed(std::optional<std::u16string> file_now, const std::u16string& guard_before, bool emptied)
    {
        if (file_now)
            content_then = std::move(file_now);
        else if (emptied)
            content_then.reset();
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

    // The file's content of an earlier session is no longer known: the next
    // content read is new, and nothing is owed.
    void forget()
    {
        guard.clear();
        fit_to_text(guard);
        drop_pending_write();
        guard_is_file = false;
    }
    // The exchange ends: the guard's memory goes back too.
    void reset()
    {
        forget();
        guard.shrink_to_fit();
    }

private:
    bool guard_is_file = false;
    bool pending = false;
    std::optional<std::u16string> content_then;
};

// Properties.fenwa: written by the exchange only, for the first selected
// object; a write that came up short is owed until a later poll.
class PropertiesFile {
public:
    explicit PropertiesFile(std::u16string_view name) : name(name) {}

    const std::u16string_view name;
    // The object whose properties the file must hold and does not yet.
    std::optional<viewer::ObjectId> pending;

    void reset() { pending.reset(); }
};
