// Lines of the stand-in's standard input, put together from the pieces that
// each read returns. Every unit read is looked at once for a line end,
// however long the line grows over many reads (a `select` of a million GUIDs
// is one line of 23 MB). Portable: the Windows reader feeds it, and it is
// tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace sim {

template <class Char>
class InputLines {
public:
    using Text = std::basic_string<Char>;

    // Takes the units of one read; hands each line it completes to
    // take(Text&&), without its LF or CR LF. A byte-order mark at the very
    // start of the input (PowerShell's pipes send one) is not part of the
    // first line.
    template <class Take>
    void add(const Char* data, std::size_t size, Take&& take)
    {
        pending_.append(data, size);
        std::size_t start = 0;
        for (;;) {
            std::size_t end = pending_.find(Char('\n'), scanned_);
            if (end == Text::npos)
                break;
            examined_ += end + 1 - scanned_;
            hand_over(pending_.substr(start, end - start), take);
            start = scanned_ = end + 1;
        }
        examined_ += pending_.size() - scanned_;
        pending_.erase(0, start);
        scanned_ = pending_.size();
    }

    // The end of the input: a last line without a line end, if there is one.
    template <class Take>
    void finish(Take&& take)
    {
        if (!pending_.empty())
            hand_over(std::move(pending_), take);
        pending_.clear();
        scanned_ = 0;
    }

    // How many units were looked at for a line end so far.
    std::size_t examined() const { return examined_; }

private:
    template <class Take>
    void hand_over(Text line, Take& take)
    {
        if (first_line_) {
            first_line_ = false;
            const Text mark = byte_order_mark();
            if (line.compare(0, mark.size(), mark) == 0)
                line.erase(0, mark.size());
        }
        if (!line.empty() && line.back() == Char('\r'))
            line.pop_back();
        take(std::move(line));
    }

    // U+FEFF as the input encodes it: EF BB BF in UTF-8, one unit in UTF-16.
    static Text byte_order_mark()
    {
        if constexpr (sizeof(Char) == 1)
            return Text{Char('\xEF'), Char('\xBB'), Char('\xBF')};
        else
            return Text(1, Char(0xFEFF));
    }

    Text pending_;             // the line begun, not yet ended
    std::size_t scanned_ = 0;  // pending_ up to here holds no LF
    std::size_t examined_ = 0;
    bool first_line_ = true;
};

}  // namespace sim
