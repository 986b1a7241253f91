#include "bridge/noted_events.h"

namespace {

bool repeats(Event last, Event event)
{
    if (last == Event::read_now && event == Event::tick)
        return true;   // the poll serves for it
    return last == event && event != Event::switch_on && event != Event::switch_off;
}

}  // namespace

void NotedEvents::note(Event event, std::uint64_t session)
{
    if (ends_session(event))
        ++endings_;   // counted also when it repeats: the work in progress stops all the same
    if (!waiting_.empty() && repeats(waiting_.back().event, event))
        return;
    waiting_.push_back({event, session});
    ++count_[static_cast<std::size_t>(event)];
}

NotedEvents::Noted NotedEvents::take()
{
    const Noted oldest = waiting_.front();
    waiting_.pop_front();
    --count_[static_cast<std::size_t>(oldest.event)];
    return oldest;
}

void NotedEvents::clear()
{
    waiting_.clear();
    count_.fill(0);
}
