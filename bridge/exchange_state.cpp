#include "bridge/exchange_state.h"

#include <array>
#include <cstddef>

namespace {

using P = ExchangePhase;
constexpr std::size_t step_count = 7;

struct Row {
    P from;
    std::array<P, step_count> to;   // after each step, in the enum's order
};

// One row a phase, one column a step.
// - A load is asked for by a poll, which also runs while off (message 1025);
//   while off nothing waits for its event, so off stays off.
// - A model-loaded event ends the wait for a load while on, whether it is the
//   model asked for or one the user opened; while off the exchange ignores it.
// - A refused load is as if none had been asked for.
// - Without its timer nothing the external application writes would be
//   read: the exchange goes off rather than show itself on.
// - The viewer switched on last holds the exchange of its folder: another
//   one switched on over it takes it.
// - The toggle starts a new session from nothing: a pending load is forgotten.
constexpr std::array<Row, 3> table{{
    //             toggle   load_asked   load_refused  model_loaded  timer_refused  taken   ended
    {P::off,     {P::on,   P::off,      P::off,       P::off,       P::off,        P::off, P::off}},
    {P::on,      {P::off,  P::loading,  P::on,        P::on,        P::off,        P::off, P::off}},
    {P::loading, {P::off,  P::loading,  P::on,        P::on,        P::off,        P::off, P::off}},
}};

constexpr bool rows_in_phase_order()
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].from) != i)
            return false;
    return true;
}
static_assert(rows_in_phase_order(), "the table has one row for each phase, in the enum's order");
static_assert(static_cast<std::size_t>(ExchangeStep::ended) + 1 == step_count, "one column for each step");

}  // namespace

ExchangeState ExchangeState::after(ExchangeStep step, std::u16string_view requested) const
{
    ExchangeState next;
    next.phase_ = table[static_cast<std::size_t>(phase_)].to[static_cast<std::size_t>(step)];
    // The model asked for is the state's while the viewer loads it: a newer
    // request replaces it, and any other step that leaves loading drops it.
    if (next.phase_ == ExchangePhase::loading)
        next.requested_ = step == ExchangeStep::load_asked ? std::u16string(requested) : requested_;
    return next;
}
