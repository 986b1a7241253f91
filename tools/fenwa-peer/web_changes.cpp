/*
 * Carries out one POSTed change against the exchange folder. carry_out runs the route's handler,
 * turns an ExchangeError into a 503, then frees the body's memory. The handler parses the JSON
 * body with the web_bodies readers, answering 400 with their problem, and passes the texts to
 * fenwa_exchange's writers; a write answers 200 with what the request reports.
 */
#include "web_changes.h"

#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bridge/model_path.h"
#include "fenwa_exchange.h"
#include "web_bodies.h"

namespace fenwa_web {

namespace fx = fenwa_exchange;
namespace http = boost::beast::http;
using nlohmann::json;

namespace {

// Above this, the memory a change took is handed back to the system when it
// is done: a million GUIDs take hundreds of MB for a moment.
constexpr std::size_t large_body = 1u << 20;

ChangeDone written(const fx::Request& request) {
    return {http::status::ok, json{{"written", request.written}, {"answer_due", request.answer_due}}.dump(), {}};
}

ChangeDone refused(http::status status, std::string why) { return {status, {}, std::move(why)}; }

ChangeDone carry_out_body(Route route, std::string_view body, const std::filesystem::path& folder) {
    if (route == Route::poke) {
        // Indexed by the Poke value, so this order must follow that enum's order.
        static constexpr const char* names[] = {"posted", "no_window", "refused", "not_windows"};
        const fx::Poke poke = fx::request_read_now(folder);
        return {http::status::ok, json{{"poke", names[static_cast<int>(poke)]}}.dump(), {}};
    }
    if (route == Route::selection) {
        const BodyTexts guids = selection_body(body);
        if (!guids.problem.empty()) return refused(http::status::bad_request, guids.problem);
        return written(fx::write_selection(folder, guids.texts));
    }
    // Any route other than poke and selection reads a "path" member, so the model route ends up
    // here.
    const BodyTexts path = one_text_body(body, "path");
    if (!path.problem.empty()) return refused(http::status::bad_request, path.problem);
    if (!exchange::is_model_path_to_load(path.texts.front()))
        return refused(http::status::unprocessable_entity,
                       "path: only a file on a drive or a share (C:\\..., \\\\server\\share\\...) is opened");
    return written(fx::write_model_path(folder, path.texts.front()));
}

}  // namespace

ChangeDone carry_out(Route route, std::string body, const std::filesystem::path& folder) {
    ChangeDone done;
    try {
        done = carry_out_body(route, body, folder);
    } catch (const fx::ExchangeError& error) {
        done = refused(http::status::service_unavailable, error.what());
    }
    // Measured before the swap below empties the body. Swapping with an empty string releases its
    // buffer, which clear() would keep.
    const bool large = body.size() > large_body;
    std::string().swap(body);
#if defined(__GLIBC__)
    // On glibc only, this hands freed heap pages back to the system after a large body.
    if (large) malloc_trim(0);
#else
    (void)large;
#endif
    return done;
}

}  // namespace fenwa_web
