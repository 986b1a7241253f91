// The exchange's files, one record each: what the exchange knows of a file
// and what it still owes it. A file is added by adding its record to the
// Exchange; the polls and publishes work through the records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/working_memory.h"
#include "host/viewer_records.h"

// File.fenwa or GUID.fenwa: a file that both sides write, with an echo guard.
//
// The guard holds the text the exchange last wrote into the file or last
// accepted from it, normalised as incoming text is compared: a file whose
// normalised text equals the guard is no change. It changes only by
// accepting what a poll read, by publishing, or by being forgotten.
//
// A publish that fails (the external application holds the file) is written
// at a later poll, before the file is read, so that the file's old content
// never undoes the user's model or selection. But when the external
// application has written the file since the write failed, what it wrote is
// a newer request: it wins, and the pending write is dropped.
class GuardedFile {
public:
    // `drops_cr`: the external application may write CR LF, and the file is
    // compared free of CRs.
    GuardedFile(std::u16string_view name, bool drops_cr) : name(name), drops_cr(drops_cr) {}

    const std::u16string_view name;
    const bool drops_cr;

    const std::u16string& guard() const { return guard_; }

    // What a poll read of the file, normalised. It stays as large as the
    // file while a huge list stays there: every poll reads it whole again.
    std::u16string read_buffer;

    // GUID.fenwa: the guard holds a list applied to the viewer whose
    // selection the viewer has not reported yet. A report that comes after
    // the external application wrote a newer list must not overwrite it.
    bool awaiting_echo = false;

    // --- what a poll found --------------------------------------------------
    // The file is not there: it holds nothing, which is known content.
    void found_missing() { known_ = Known::empty; }
    // The file holds the guard's text (the poll read it into read_buffer).
    void found_guard() { known_ = Known::guard; }
    // The file holds a text the exchange does not know.
    void found_unknown() { known_ = Known::nothing; }
    // The guard takes the text the poll read; the old guard's memory becomes
    // the next read buffer.
    void accept_read()
    {
        guard_.swap(read_buffer);
        fit_to_text(guard_);
        fit_to_text(read_buffer);
        known_ = Known::guard;
        awaiting_echo = false;
    }

    // --- publishing ---------------------------------------------------------
    // The guard takes `text`, which is to be written; `text` receives the
    // guard before. What the file holds is known again once the write has
    // gone one way or the other.
    void take_for_publish(std::u16string& text)
    {
        guard_.swap(text);
        fit_to_text(guard_);
    }
    void write_done()
    {
        drop_pending_write();
        known_ = Known::guard;
    }
    // A write of the guard's new text failed, and the file is as it was.
    // `file_now`: the file's normalised content read just after, when it
    // could be read (empty when the file was not there). Else the content
    // known from before stands: what the file held at an earlier failure,
    // or the guard's text before the change, or nothing at all.
    void write_failed(std::optional<std::u16string> file_now, const std::u16string& guard_before)
    {
        if (file_now)
            content_then_ = std::move(file_now);
        else if (!pending_)
            content_then_ = known_ == Known::guard ? std::optional<std::u16string>(guard_before)
                            : known_ == Known::empty ? std::optional<std::u16string>(std::in_place)
                                                     : std::nullopt;
        pending_ = true;
        known_ = Known::nothing;
    }
    bool write_pending() const { return pending_; }
    // True when the file, read now and normalised, no longer holds what it
    // held when the write failed: someone else has written it since. When
    // that content is not known the file counts as unchanged, and the
    // user's newer choice is written.
    bool overtaken_by(std::u16string_view file_now) const { return content_then_ && file_now != *content_then_; }
    void drop_pending_write()
    {
        pending_ = false;
        content_then_.reset();
    }

    // --- sessions -----------------------------------------------------------
    // Another folder: the guard stays, as the text last written or accepted,
    // but what this file of the old folder held and what was owed to it go.
    void leave_folder()
    {
        drop_pending_write();
        known_ = Known::nothing;
        awaiting_echo = false;
    }
    // The guard is emptied, and what the file held is no longer known: the
    // next content read is new, and nothing is owed.
    void forget()
    {
        leave_folder();
        guard_.clear();
        fit_to_text(guard_);
    }
    // The exchange ends: the memory goes back too.
    void reset()
    {
        forget();
        guard_.shrink_to_fit();
        std::u16string().swap(read_buffer);
    }

private:
    // What the file holds, as far as the exchange knows: the guard's text,
    // nothing (it is not there), or something unknown.
    enum class Known { nothing, guard, empty };

    std::u16string guard_;
    Known known_ = Known::nothing;
    bool pending_ = false;
    std::optional<std::u16string> content_then_;
};

// Properties.fenwa: written by the exchange only, for the first selected
// object; a write that did not go through is owed until a later poll.
class PropertiesFile {
public:
    explicit PropertiesFile(std::u16string_view name) : name(name) {}

    const std::u16string_view name;
    // A write that did not go through: the object whose properties the file
    // must hold and does not yet, with their text, which the retry writes
    // without asking the viewer again.
    struct Owed {
        viewer::ObjectId object;
        std::u16string text;
    };
    std::optional<Owed> owed;
    // The object whose properties this session wrote last, while the file
    // holds them and the model is the same: an apply's own selection,
    // reported back by the viewer, need not ask for them again.
    std::optional<viewer::ObjectId> holds;

    void reset()
    {
        owed.reset();
        holds.reset();
    }
};
