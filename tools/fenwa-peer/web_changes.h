// What the bridge's changes do to the exchange folder: POST /v1/selection
// and /v1/model, carried out on the bridge's worker so that a huge one stalls
// no other request, and /v1/poke, which only posts a message.
#pragma once

#include <filesystem>
#include <string>

#include <boost/beast/http/status.hpp>

#include "web_judge.h"

namespace fenwa_web {

struct ChangeDone {
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string json;      // the answer's body when done
    std::string error;     // why not, otherwise
};

// Writes what the body asks for (the route is selection, model or poke) and
// lets go of the body's memory; a large one's is given back to the system.
ChangeDone carry_out(Route route, std::string body, const std::filesystem::path& folder);

}  // namespace fenwa_web
