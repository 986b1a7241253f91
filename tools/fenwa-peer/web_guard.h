// The checks every request to `fenwa-peer serve` passes before it is
// answered: text work only, nothing is opened or sent.
//
// The bridge is a server on the loopback that writes into the exchange
// folder, which makes the viewer open models and select objects. Any web
// page the user visits can send requests to it, and one served by a name
// that the attacker points at 127.0.0.1 (DNS rebinding) even reads the
// answers. So a request is answered only when it names the bridge itself in
// Host, comes from an allowed page (Origin), and carries the secret token.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fenwa_web {

// True only for "127.0.0.1:PORT", "localhost:PORT" and "[::1]:PORT" with the
// bridge's own port, spelt exactly so (the name's letter case aside): no
// other spelling of the loopback ("127.1", "2130706433", "0x7f.0.0.1",
// "localhost."), no missing or zero-padded port, nothing around it.
bool host_allowed(std::string_view host, unsigned short port);

// The bridge's own origins, the page it serves: http://127.0.0.1:PORT,
// http://localhost:PORT and http://[::1]:PORT.
std::vector<std::string> own_origins(unsigned short port);

// True when `origin` is exactly one of `allowed` (byte for byte: a scheme,
// host and port as the browser sends them; "null" never is).
bool origin_allowed(std::string_view origin, const std::vector<std::string>& allowed);

// An origin given with --origin in the form a browser sends in Origin:
// the scheme and host in lower case, the scheme's default port dropped
// ("HTTPS://App.Example:443" is "https://app.example"). Nothing, with the
// reason in `why`, for what no browser sends: another scheme than http or
// https, a path, a query, a user, a port outside 1 to 65535, a host that is
// not ASCII (a browser sends its punycode form) or is empty.
std::optional<std::string> normalised_origin(std::string_view origin, std::string& why);

// Compares in time that depends on the lengths only, never on where the
// texts first differ.
bool same_secret(std::string_view given, std::string_view secret);

// The token of "Bearer TOKEN" (the scheme's letter case aside); nothing for
// any other form.
std::optional<std::string_view> bearer_token(std::string_view authorization);

// The value of the query parameter `token` in a request target
// ("/v1/events?token=..."); nothing when there is none. Not percent-decoded:
// tokens are made of letters and digits only.
std::optional<std::string_view> query_token(std::string_view target);

// The target without its query.
std::string_view target_path(std::string_view target);

// True for "application/json", with parameters ("; charset=utf-8") or not,
// the letter case aside. A form or text/plain post, which any page can send
// without asking first, is not.
bool is_json_content_type(std::string_view content_type);

// True for a token that a deployment may fix with --token-file: at least
// 32 characters, letters, digits, '-' and '_' only (a hex or base64url text
// of 128 bits or more).
bool token_acceptable(std::string_view token);

}  // namespace fenwa_web
