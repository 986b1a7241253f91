#include "bridge/exchange_state.h"

#include <array>
#include <cstddef>

namespace {

using S = ExchangeState;
constexpr std::size_t step_count = 5;

struct Row {
    S from;
    std::array<S, step_count> to;   // after toggle, load_asked, load_refused, model_loaded, ended
};

// One row a state, one column a step.
// - A load is asked for only by a poll, which also runs while off (message
//   1025): off asks into off_loading.
// - A model-loaded event ends the wait for a load while on, whether it is the
//   model asked for or one the user opened; while off the exchange ignores it.
// - A refused load is as if none had been asked for.
// - The toggle starts a new session from nothing: a pending load is forgotten.
constexpr std::array<Row, 4> table{{
    //                 toggle  load_asked      load_refused  model_loaded    ended
    {S::off,         {S::on,  S::off_loading, S::off,       S::off,         S::off}},
    {S::on,          {S::off, S::loading,     S::on,        S::on,          S::off}},
    {S::loading,     {S::off, S::loading,     S::on,        S::on,          S::off}},
    {S::off_loading, {S::on,  S::off_loading, S::off,       S::off_loading, S::off}},
}};

constexpr bool rows_in_state_order()
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].from) != i)
            return false;
    return true;
}
static_assert(rows_in_state_order(), "the table has one row for each state, in the enum's order");
static_assert(static_cast<std::size_t>(ExchangeStep::ended) + 1 == step_count, "one column for each step");

}  // namespace

ExchangeState next_state(ExchangeState state, ExchangeStep step)
{
    return table[static_cast<std::size_t>(state)].to[static_cast<std::size_t>(step)];
}
