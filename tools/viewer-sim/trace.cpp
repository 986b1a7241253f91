/*
 * A single process-wide Trace, reached through trace(), keeps every trace line in lines_ for the
 * scenario's checks. The same indented text goes to stdout, or to a held-back list in quiet mode,
 * or is not printed at all in story mode; an optional file also receives it. open_call and
 * close_call keep a stack of calls that have not returned, so the first line traced inside one
 * gets a "during" header. begin_scenario resets the per-scenario state, and mark with recent
 * selects the lines added after a point.
 */
#include "tools/viewer-sim/trace.h"

namespace sim {

Trace& trace()
{
    static Trace instance;
    return instance;
}

void Trace::open_call(const std::string& header)
{
    open_calls_.push_back({header, depth, false});
    ++depth;
}

void Trace::close_call()
{
    --depth;
    open_calls_.pop_back();
}

void Trace::line(const std::string& text)
{
    if (muted)
        return;
    // Headers go out outermost first, each only once, at the depth recorded when the call was
    // opened.
    for (OpenCall& call : open_calls_) {
        if (!call.shown) {
            call.shown = true;
            add("during " + call.header + ":", call.depth);
        }
    }
    add(text, depth);
}

void Trace::add(const std::string& text, int at_depth)
{
    lines_.push_back(text);
    // Two spaces plus two per level: depth 2 gives six spaces, and a negative depth is indented
    // like depth 0.
    std::string shown(static_cast<std::size_t>(2 + (at_depth > 0 ? at_depth * 2 : 0)), ' ');
    shown += text;
    if (quiet_ && !story_)
        held_.push_back(shown);
    else if (!story_)   // the story prints only its own lines
        emit(shown);
    if (file_) {
        std::fputs((shown + "\n").c_str(), file_);
        std::fflush(file_);
    }
}

void Trace::print(const std::string& text)
{
    emit(text);
    if (file_) {
        std::fputs((text + "\n").c_str(), file_);
        std::fflush(file_);
    }
}

void Trace::story_line(const std::string& text, const std::string& story_text)
{
    line(text);
    if (story_ && !muted)
        emit(story_text);
}

void Trace::emit(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Trace::begin_scenario()
{
    muted = false;
    lines_.clear();
    held_.clear();
    open_calls_.clear();
    mark_ = 0;
    depth = 0;
}

void Trace::end_scenario(bool failed)
{
    if (quiet_ && failed)
        for (const std::string& l : held_)
            emit(l);
    held_.clear();
}

void Trace::flush_held()
{
    for (const std::string& l : held_)
        emit(l);
    held_.clear();
}

std::vector<std::string> Trace::recent() const
{
    // mark_ indexes lines_; begin_scenario sets it back to 0, so before any mark this returns the
    // whole scenario.
    return std::vector<std::string>(lines_.begin() + static_cast<std::ptrdiff_t>(mark_), lines_.end());
}

}  // namespace sim
