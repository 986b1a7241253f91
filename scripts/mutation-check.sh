#!/usr/bin/env bash
# Plants faults in the exchange text layer, the file reading and writing under
# it, the model path rules, the exchange's state table, the synchronisation
# (its events, its files, its claims among the user's viewers) one at a time,
# rebuilds the native unit tests and runs them: a fault is killed when
# unit_tests fails (a failed expectation, a sanitizer report or a crash). The
# faults of the layer check are killed by its own tests or by the check itself
# (their section below says which).
# Prints, per fault, the tests that failed, or SURVIVED. The source file is
# restored after each fault, also on failure or Ctrl+C. Not part of
# `make test`: each fault costs a rebuild and a full run (about a minute).
#
# Usage: scripts/mutation-check.sh [fault-name...]   (default: every fault)
# Before anything is built it checks that every fault asked for applies to
# the code as it stands (its text occurs once in its file), and names each
# one that does not.
# Exit status: 0 when every fault was killed, 1 when one survived or does not apply.
set -euo pipefail
cd "$(dirname "$0")/.."

# The faults: "=== name file", the text as it stands (exactly once in the
# file), "---", the planted text, "...".
fault_list=$(cat <<'FAULTS'
=== trim_keeps_space bridge/exchange_format.cpp
    return unit <= u' ';
---
    return unit < u' ';
...
=== trim_front_only bridge/exchange_format.cpp
    text.erase(last, text.end());
---
    text.erase(last, last);
...
=== cr_scan_misses_block_end framework/unit_scan.h
    for (std::ptrdiff_t i = 0; i < 8; ++i)
---
    for (std::ptrdiff_t i = 0; i < 7; ++i)
...
=== cr_move_misses_the_second_half framework/unit_scan.h
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, wanted), _mm_cmpeq_epi16(high, wanted))));
---
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, wanted), _mm_setzero_si128())));
...
=== cr_removal_misses_last_unit bridge/exchange_format.cpp
    for (; in < size; ++in) {
---
    for (; in + 1 < size; ++in) {
...
=== cr_removal_keeps_the_cr bridge/exchange_format.cpp
            out += block - 1;
---
            out += block;
...
=== cr_block_taken_on_from_the_cr bridge/exchange_format.cpp
            std::memcpy(units + out + cr, units + in + cr + 1, block * sizeof(char16_t));
---
            std::memcpy(units + out + cr, units + in + cr, block * sizeof(char16_t));
...
=== cr_block_of_many_crs_keeps_them bridge/exchange_format.cpp
                out += unit != u'\r';
---
                out += 1;
...
=== cr_blocks_before_a_block_of_crs_is_gone bridge/exchange_format.cpp
    while (in < size && in - out < block) {
---
    while (in < size && in - out < 2) {
...
=== same_text_one_unit_short bridge/exchange_format.cpp
a.size() * sizeof(char16_t)) == 0
---
(a.empty() ? 0 : a.size() - 1) * sizeof(char16_t)) == 0
...
=== escape_backslash_dropped bridge/exchange_format.cpp
    return unit == u'\\' || unit == u'\n';
---
    return unit == u'\n';
...
=== escape_lf_dropped bridge/exchange_format.cpp
    return unit == u'\\' || unit == u'\n';
---
    return unit == u'\\';
...
=== guard_swapped bridge/exchange.cpp
    if (exchange::same_text(text, file.guard())) {
---
    if (!exchange::same_text(text, file.guard())) {
...
=== loaded_model_guard_swapped bridge/exchange.cpp
    if (model_path().empty() || model_path() == loaded)
---
    if (model_path().empty() || model_path() != loaded)
...
=== late_echo_guard_swapped bridge/exchange.cpp
!exchange::same_text(now, guid_list()) && !exchange::same_text(now, list)
---
!exchange::same_text(now, guid_list()) || !exchange::same_text(now, list)
...
=== refused_load_not_stepped bridge/exchange.cpp
    step(ExchangeStep::load_refused);
    return false;
---
    return false;
...
=== model_load_not_stepped bridge/exchange.cpp
    step(ExchangeStep::model_loaded);
---
...
=== load_asked_while_off_waits bridge/exchange_state.cpp
    {P::off,     {P::on,   P::off,
---
    {P::off,     {P::on,   P::loading,
...
=== refused_load_while_loading_keeps_waiting bridge/exchange_state.cpp
    {P::loading, {P::off,  P::loading,  P::on,
---
    {P::loading, {P::off,  P::loading,  P::loading,
...
=== refused_timer_leaves_it_on bridge/exchange_state.cpp
    {P::on,      {P::off,  P::loading,  P::on,        P::on,        P::off,
---
    {P::on,      {P::off,  P::loading,  P::on,        P::on,        P::on,
...
=== timer_runs_while_loading bridge/exchange.cpp
    if (!session.state.timer_polls()) {
---
    if (!session.state.active()) {
...
=== refused_timer_ignored bridge/exchange.cpp
    } else if (!owner.set_polling(true)) {
---
    } else if (!owner.set_polling(true) && false) {
...
=== last_guid_line_dropped bridge/exchange_format.h
    return line_ends_at(line, last);
---
    return true;
...
=== one_line_end_a_block bridge/exchange_format.h
for (unsigned lfs = block_matches(reinterpret_cast<const Text*>(at), Text('\n')); lfs != 0; lfs &= lfs - 1) {
---
for (unsigned lfs = block_matches(reinterpret_cast<const Text*>(at), Text('\n')); lfs != 0; lfs = 0) {
...
=== lf_search_reports_the_last_match framework/unit_scan.h
            return first + std::countr_zero(found);
---
            return first + (31 - std::countl_zero(found));
...
=== huge_lists_memory_given_back_each_time bridge/working_memory.cpp
    huge_list = huge_list || bytes > kept_bytes;
---
    huge_list = huge_list && bytes > kept_bytes;
...
=== huge_lists_memory_never_given_back bridge/working_memory.cpp
    if (!huge_list) {
---
    if (false) {
...
=== mark_not_skipped bridge/exchange.cpp
    in.SkipBOM();
---
...
=== echo_not_awaited bridge/exchange.cpp
    guid_file.awaiting_echo = true;
---
...
=== read_buffer_given_back_each_poll bridge/exchange.cpp
        file.found_guard();
        fit_to_text(text);
---
        file.found_guard();
        std::u16string().swap(text);
...
=== missing_file_taken_for_unknown bridge/exchange.cpp
        file.found_missing();   // the external application asks for nothing
---
        file.found_unknown();
...
=== nested_event_handled_at_once bridge/exchange.cpp
    noted.note(event, session.number);
    if (busy)
        return;   // handled once the call of the exchange's own has returned
---
    noted.note(event, session.number);
...
=== noted_model_load_dropped bridge/exchange.cpp
    case Event::model_loaded:
        model_loaded();
        break;
---
    case Event::model_loaded:
        break;
...
=== noted_poll_dropped bridge/exchange.cpp
    case Event::read_now:
        poll();
        break;
---
    case Event::read_now:
        break;
...
=== noted_tick_polls_after_the_timer_stopped bridge/exchange.cpp
        if (session.state.timer_polls())
            poll();
        break;
    case Event::poll_owed:
---
        poll();
        break;
    case Event::poll_owed:
...
=== events_handled_newest_first bridge/noted_events.cpp
    const Noted oldest = waiting_.front();
    waiting_.pop_front();
---
    const Noted oldest = waiting_.back();
    waiting_.pop_back();
...
=== switch_on_polls_nothing bridge/exchange.cpp
    show(active());
    if (active())
        poll();
---
    show(active());
...
=== select_many_not_checked bridge/exchange.cpp
    viewer::select_many(viewer, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
    if (interrupted())
        return stop_apply();
---
    viewer::select_many(viewer, ids.data(), static_cast<viewer::Count>(ids.size()), 2);
...
=== look_ups_not_checked bridge/exchange.cpp
        id = viewer::calculate_object_id(plugin.viewer_handle, guids.data() + id);
        if (interrupted())
            return false;
---
        id = viewer::calculate_object_id(plugin.viewer_handle, guids.data() + id);
...
=== interrupted_list_kept_as_guard bridge/exchange.cpp
    guid_file.forget();
    note_poll_owed();   // dropped when its session has ended
---
    note_poll_owed();   // dropped when its session has ended
...
=== interrupted_list_left_to_no_poll bridge/exchange.cpp
    guid_file.forget();
    note_poll_owed();   // dropped when its session has ended
---
    guid_file.forget();
...
=== properties_asked_of_a_gone_object bridge/exchange.cpp
    if (interrupted())
        return false;
    if (set_count == 0)
---
    if (false)
        return false;
    if (set_count == 0)
...
=== properties_asked_again_at_every_retry bridge/exchange.cpp
    const bool made = properties_file.owed && properties_file.owed->object == object;
---
    const bool made = false;
...
=== older_report_published_over_newer bridge/exchange.cpp
    auto overtaken = [this] { return interrupted() || noted.waits(Event::selection); };
---
    auto overtaken = [this] { return interrupted(); };
...
=== window_closed_before_the_unload_is_handled bridge/plugin.cpp
    exchange.unload();
}
---
    exchange.unload();
    close_polling_window();
}
...
=== later_claim_ignored bridge/plugin.cpp
        if (!on || later)
---
        if (!on || (later && false))
...
=== earlier_claim_taken_for_a_later_one bridge/plugin.cpp
        if (!on || later)
---
        if (!on || !later)
...
=== off_viewer_takes_from_a_held_folder bridge/exchange.cpp
        refresh_identity();
        if (owner.exchange_claimed_elsewhere(session.folder.identity))
            return;
---
        refresh_identity();
...
=== claim_never_withdrawn bridge/exchange.cpp
        owner.claim_exchange(session.state.active() ? session.folder.identity : 0);
---
        if (session.state.active())
            owner.claim_exchange(session.folder.identity);
...
=== taken_leaves_the_exchange_on bridge/exchange_state.cpp
    {P::on,      {P::off,  P::loading,  P::on,        P::on,        P::off,        P::off, P::off}},
---
    {P::on,      {P::off,  P::loading,  P::on,        P::on,        P::off,        P::on,  P::off}},
...
=== folder_identity_keeps_case platform/folder_identity.cpp
        else if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
---
...
=== folder_identity_drive_taken_back platform/folder_identity.cpp
            if (steps.size() > 1 || (steps.size() == 1 && !root.empty()))
---
            if (!steps.empty())
...
=== pending_write_never_overtaken bridge/exchange_file.h
{ return content_then_ && file_now != *content_then_; }
---
{ return file_now.empty() && !file_now.empty(); }
...
=== failed_write_content_not_renewed bridge/exchange_file.h
        if (file_now)
            content_then_ = std::move(file_now);
        else if (!pending_)
---
        (void)file_now;
        if (!pending_)
...
=== any_model_event_taken_for_the_request bridge/exchange.cpp
now.loading_own_model() && (loaded.empty() || loaded == now.requested_model());
---
now.loading_own_model();
...
=== properties_lf_before_the_first_line bridge/exchange.cpp
            if (!text.empty())   // no line is empty: it holds at least " = "
---
            if (true)
...
=== properties_not_retried bridge/exchange.cpp
    if (properties_file.owed)
        save_propertis(properties_file.owed->object);
---
...
=== properties_pending_kept_across_models bridge/exchange.cpp
    guid_file.forget();
    properties_file.reset();
    step(ExchangeStep::model_loaded);
---
    guid_file.forget();
    step(ExchangeStep::model_loaded);
...
=== device_path_loaded bridge/exchange.cpp
    if (!exchange::is_model_path_to_load(model_path()))
        return false;
---
...
=== selection_count_not_rechecked bridge/exchange.cpp
    return std::min(capacity, count_now);
---
    return capacity + 0 * count_now;
...
=== reserved_device_name_loaded bridge/model_path.cpp
    return has_drive_or_share_form(path) && !is_reserved_device_name(last_part(path));
---
    return has_drive_or_share_form(path) || (path.empty() && is_reserved_device_name(last_part(path)));
...
=== device_namespace_taken_for_a_server bridge/model_path.cpp
    if (server == u"." || server.find(u'?') != std::u16string_view::npos)
---
    if (server.find(u'?') != std::u16string_view::npos)
...
=== config_mark_kept bridge/exchange_format.cpp
    if (!folder.empty() && folder.front() == u'\uFEFF')
        folder.erase(0, 1);
---
...
=== config_not_trimmed bridge/exchange_format.cpp
    trim_in_place(folder);
---
...
=== session_end_does_not_stop_the_work bridge/exchange.h
    bool session_ending() const { return noted.endings() != endings_at_work_start; }
---
    bool session_ending() const { return false; }
...
=== owed_poll_outlives_its_session bridge/exchange.cpp
        if (noted_event.session == session.number)   // its session has not ended
---
        if (true)
...
=== poll_not_waiting_behind_a_model_load bridge/exchange.cpp
    if (model_gone()) {
        note_poll_owed();
        return;
    }
    // Switched off
---
    // Switched off
...
=== folder_taken_during_the_event bridge/exchange.cpp
    chosen_folder = folder;
    if (!busy)
        event_done();
---
    chosen_folder = folder;
    event_done();
...
=== folder_change_keeps_what_the_old_folder_was_owed bridge/exchange.cpp
    model_file.leave_folder();
    guid_file.leave_folder();
    properties_file.reset();
    // Switched on, this viewer now holds
---
    // Switched on, this viewer now holds
...
=== folder_change_forgets_the_guards bridge/exchange.cpp
    model_file.leave_folder();
    guid_file.leave_folder();
    properties_file.reset();
    // Switched on, this viewer now holds
---
    model_file.forget();
    guid_file.forget();
    properties_file.reset();
    // Switched on, this viewer now holds
...
=== no_bound_on_the_events_of_one_event bridge/exchange.cpp
    for (int round = 0; round < rounds_per_event && !noted.empty(); ++round) {
---
    for (int round = 0; !noted.empty(); ++round) {
...
=== echo_asks_for_the_properties_again bridge/exchange.cpp
    if (!echo || properties_file.holds != described)
---
    if (true)
...
=== echo_of_another_first_object_writes_no_properties bridge/exchange.cpp
    if (!echo || properties_file.holds != described)
---
    if (!echo)
...
=== toggle_not_shown_while_it_waits bridge/exchange.cpp
    if (busy || !noted.empty())
        show(on);
---
...
=== takeover_ignored bridge/exchange.cpp
        arrive(Event::taken);
---
        (void)0;
...
=== repeated_events_not_one bridge/noted_events.cpp
    if (!waiting_.empty() && repeats(waiting_.back().event, event))
        return;
---
...
=== load_again_keeps_the_old_session bridge/plugin.cpp
    if (polling_window)
        exchange.unload();
---
...
=== identity_from_the_path_only platform/folder_identity.cpp
    if (FileSystemId id; folder_file_system_id(path, id)) {
---
    if (FileSystemId id; false && folder_file_system_id(path, id)) {
...
=== identity_without_the_volume platform/folder_identity.cpp
        hash.add(id.volume, 4);
---
...
=== no_mark_before_a_text_that_begins_like_one bridge/exchange.cpp
    if (!exchange::begins_like_a_mark(text))
---
    if (true)
...
FAULTS
)


# The file seam and the layer check. A fault's line may name what must kill
# it after the file: unit_tests (the default), layer_rules (the layer check's
# table, tests/layers) or layers (the product's libraries built, then
# scripts/check_layers.py on build/native).
fault_list+=$'\n'$(cat <<'FAULTS'
=== whole_read_leaves_old_units framework/file_streams.cpp
    content_.resize(count);
---
...
=== file_size_taken_for_the_end framework/file_streams.cpp
    if (!file_) return false;   // read to its end, or to an error
---
    if (!file_ || (content_bytes_ > 0 && platform::file_api().size(file_) >= 0)) return false;
...
=== whole_read_reads_over_itself framework/file_streams.cpp
    content_bytes_ += read_file(bytes_of(content_) + content_bytes_, room);
---
    content_bytes_ += read_file(bytes_of(content_), room);
...
=== read_error_ignored framework/file_streams.cpp
        if (api.error(file_) != 0) failed_ = true;
---
        api.error(file_);
...
=== file_left_open_after_its_read framework/file_streams.cpp
        api.close(file_);   // only read: nothing to write out, nothing to report
---
...
=== mark_read_as_content framework/file_streams.cpp
    const std::size_t head_kept = head_size_ - mark_size_;   // a head that is no mark starts the content
---
    const std::size_t head_kept = head_size_;   // a head that is no mark starts the content
...
=== zero_unit_not_consumed framework/file_streams.cpp
        position_ = mark_size_ + (zero + 1) * sizeof(char16_t);
---
        position_ = mark_size_ + zero * sizeof(char16_t);
...
=== stream_leaked_on_short_write framework/file_streams.cpp
    if (size != 0 && platform::file_api().write(data, size, file_) != size) throw stream_error;
---
    if (size != 0 && platform::file_api().write(data, size, file_) != size) {
        file_ = nullptr;
        throw stream_error;
    }
...
=== whole_write_close_unchecked framework/file_streams.cpp
        file.close();   // a full disk often shows only here, as the buffer goes out
---
...
=== read_past_the_first_zero_unit framework/file_streams.cpp
            if (zero != begin + held) return scanned_units_;
---
            if (false) return scanned_units_;
...
=== room_grown_to_the_whole_file_at_once framework/file_streams.cpp
        if (whole_file > content_.size()) units = std::min(units, whole_file);
---
        if (whole_file > content_.size()) units = whole_file;
...
=== file_written_in_place framework/file_streams.cpp
    const std::u16string beside = path + u".tmp";
---
    const std::u16string beside = path;
...
=== nothing_removed_after_a_failed_write framework/file_streams.cpp
    platform::file_api().remove(beside);   // nothing is left beside the file
---
...
=== refused_replace_taken_for_a_write framework/file_streams.cpp
    if (written && platform::file_api().replace(beside, path)) return true;
---
    if (written) {
        platform::file_api().replace(beside, path);
        return true;
    }
...
=== relative_path_taken_as_spelt scripts/check_layers.py layer_rules
    real = os.path.realpath(os.path.join(base, path))
---
    real = os.path.join(base, path)
...
=== private_header_taken_for_public scripts/check_layers.py layer_rules
        if len(parts) != 2 or not relative.endswith(".h"):
---
        if not relative.endswith(".h"):
...
=== higher_layer_read_allowed scripts/check_layers.py layer_rules
        if LAYERS.index(top) > LAYERS.index(layer):
---
        if LAYERS.index(top) > len(LAYERS):
...
=== steering_header_allowed scripts/check_layers.py layer_rules
    if is_steering(relative):
---
    if is_steering(relative) and False:
...
=== upward_symbol_allowed scripts/check_layers.py layer_rules
            if not owners or any(o in LAYERS and LAYERS.index(o) <= rank for o in owners):
---
            if not owners or any(o in LAYERS for o in owners):
...
=== steering_symbols_not_gathered scripts/check_layers.py layer_rules
        owner = layer_of(unit.source) or ("steering" if is_steering(unit.source) else None)
---
        owner = layer_of(unit.source)
...
=== upward_include_by_relative_path framework/paths.cpp layers
#include "framework/paths.h"
---
#include "framework/paths.h"
#include "../bridge/model_path.h"
...
=== upward_extern framework/paths.cpp layers
#include "framework/paths.h"
---
#include "framework/paths.h"
class Tfrm_fenwa;
extern Tfrm_fenwa* frm_fenwa;
bool polling_window_exists() { return frm_fenwa != nullptr; }
...
=== steering_header_in_the_product dll/entry.cpp layers
#include "dll/entry.h"
---
#include "dll/entry.h"
#include "../tests/headless/headless_testing/headless.h"
...
FAULTS
)

# plant list | plant file NAME | plant check NAME | plant plant NAME
plant() {
  FAULT_LIST=$fault_list python3 - "$@" <<'EOF'
import os, sys
faults = {}
for block in os.environ["FAULT_LIST"].split("=== ")[1:]:
    head, body = block.split("\n", 1)
    name, path, *check = head.split()
    original, planted = body.rsplit("...", 1)[0].split("---\n")
    # The list's line ends are not part of the texts (a removed line leaves an empty one).
    original, planted = original.removesuffix("\n"), planted.removesuffix("\n")
    faults[name] = (path, original, planted, check[0] if check else "unit_tests")
command = sys.argv[1]
if command == "list":
    print("\n".join(faults))
    sys.exit()
if command == "verify":
    # Every fault asked for must apply to the code as it stands, before
    # anything is built: a text changed since it was written is told here.
    stale = []
    for name in sys.argv[2:] or faults:
        if name not in faults:
            stale.append(f"{name}: no such fault")
            continue
        path, original = faults[name][:2]
        count = open(path, encoding="utf-8").read().count(original)
        if count != 1:
            stale.append(f"{name}: the text occurs {count} times in {path}")
    if stale:
        sys.exit("mutation-check: faults that do not apply to the code as it stands:\n  " + "\n  ".join(stale))
    sys.exit()
path, original, planted, check = faults[sys.argv[2]]
if command == "file":
    print(path)
    sys.exit()
if command == "check":
    print(check)
    sys.exit()
text = open(path, encoding="utf-8").read()
if text.count(original) != 1:
    sys.exit(f"mutation-check: {sys.argv[2]}: the text occurs {text.count(original)} times in {path}")
open(path, "w", encoding="utf-8").write(text.replace(original, planted))
EOF
}

wanted=("$@")
build_log=$(mktemp)
test_log=$(mktemp)
backup=""
target_file=""
restore() {
  if [ -n "$backup" ]; then
    cp "$backup" "$target_file"
    rm -f "$backup"
    backup=""
  fi
}
trap 'restore; rm -f "$build_log" "$test_log"' EXIT
trap 'exit 130' INT TERM

plant verify "${wanted[@]}"
cmake --preset native >/dev/null
survivors=0
for name in $(plant list); do
  [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $name "* ]] || continue
  target_file=$(plant file "$name")
  backup=$(mktemp)
  cp "$target_file" "$backup"
  plant plant "$name"
  check=$(plant check "$name")
  case $check in
    layer_rules) build=(true); run=(pytest-3 -q -p no:cacheprovider tests/layers/test_check_layers.py) ;;
    layers) build=(cmake --build --preset native --target fenwa_dll); run=(scripts/check_layers.py build/native) ;;
    *) build=(cmake --build --preset native --target unit_tests); run=(./build/native/tests/unit/unit_tests --gtest_brief=1) ;;
  esac

  if ! "${build[@]}" >"$build_log" 2>&1; then
    echo "$name: does not build (see below)"
    tail -5 "$build_log"
    restore
    survivors=$((survivors + 1))
    continue
  fi
  if "${run[@]}" >"$test_log" 2>&1; then
    echo "$name: SURVIVED"
    survivors=$((survivors + 1))
  elif [ "$check" = layer_rules ]; then
    echo "$name: killed by $(sed -n 's/^FAILED [^:]*::\([^ ]*\).*/\1/p' "$test_log" | tr '\n' ' ' | sed 's/ *$//')"
  elif [ "$check" = layers ]; then
    echo "$name: refused by make layers: $(grep -m1 'error: ' "$test_log" | sed 's/^layers: [^:]*: error: //')"
  else
    failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$test_log" | sort -u | grep -v '^[0-9]' || true)
    count=$(echo "$failed" | grep -c . || true)
    killed_by=$(echo "$failed" | head -3 | tr '\n' ' ' | sed 's/ *$//')
    [ "$count" -le 3 ] || killed_by+="and $((count - 3)) more"
    [ -n "$killed_by" ] || killed_by="a crash or sanitizer report: $(grep -m1 -E 'ERROR|runtime error|Abort|Segmentation|Failure|what\(\)' "$test_log" || echo 'see the test output')"
    echo "$name: killed by $killed_by"
  fi
  restore
done

# The restored sources: the unit tests (and with them the product's
# libraries, which the layer check reads) are built from them again.
cmake --build --preset native --target unit_tests >"$build_log" 2>&1 || { tail -20 "$build_log"; exit 2; }
[ "$survivors" -eq 0 ]
