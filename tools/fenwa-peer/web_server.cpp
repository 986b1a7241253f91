#include "web_server.h"

#include <array>
#include <csignal>
#include <deque>
#include <sstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "bridge/model_path.h"
#include "fenwa_exchange.h"
#include "web_assets.h"
#include "web_exchange.h"
#include "web_guard.h"

namespace fenwa_web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fx = fenwa_exchange;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

class EventStream;

// What every connection shares: the options, the exchange, the open event streams.
struct Hub {
    Hub(const ServerOptions& options, asio::io_context& io) : options(options), io(io) {}

    const ServerOptions& options;
    asio::io_context& io;
    unsigned short port = 0;
    std::vector<std::string> allowed_origins;
    std::unique_ptr<ExchangeFollower> exchange;
    std::vector<std::weak_ptr<EventStream>> streams;
    std::size_t connections = 0;

    void broadcast(const std::string& event);
};

// One connection's place in the count; given back when the socket is closed
// for good, by whichever object owns it last.
class Slot {
public:
    explicit Slot(Hub& hub) : hub_(&hub) { ++hub.connections; }
    Slot(Slot&& other) noexcept : hub_(std::exchange(other.hub_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
        if (hub_ != nullptr) --hub_->connections;
    }

private:
    Hub* hub_;
};

std::string error_json(std::string_view message) {
    return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The headers every answer carries; `origin` is the caller's when it is an allowed one.
void common_headers(Response& response, const std::string& origin) {
    response.set(http::field::server, "fenwa-peer");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (!origin.empty()) {
        response.set(http::field::access_control_allow_origin, origin);
        response.set(http::field::vary, "Origin");
    }
}

Response answer(const Request& request, http::status status, std::string body, std::string_view type,
                const std::string& origin) {
    Response response{status, request.version()};
    common_headers(response, origin);
    response.set(http::field::content_type, std::string(type));
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response refuse(const Request& request, http::status status, std::string_view why, const std::string& origin) {
    Response response = answer(request, status, error_json(why), "application/json", origin);
    if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
    return response;
}

// The page and its scripts: no outside script, style or font, never framed.
std::optional<Response> static_file(const Request& request, std::string_view path) {
    std::string_view body, type;
    if (path == "/") {
        body = page_html;
        type = "text/html; charset=utf-8";
    } else if (path == "/page.js") {
        body = page_js;
        type = "text/javascript; charset=utf-8";
    } else if (path == "/fenwa-bridge.js") {
        body = client_js;
        type = "text/javascript; charset=utf-8";
    } else {
        return std::nullopt;
    }
    Response response = answer(request, http::status::ok, std::string(body), type, {});
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; "
                 "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    response.set("X-Frame-Options", "DENY");
    return response;
}

// A text from JSON that may be written as one line of an exchange file.
std::optional<std::u16string> one_line(const json& value) {
    if (!value.is_string()) return std::nullopt;
    std::u16string text = fx::utf8_to_utf16(value.get<std::string>());   // the parser took only UTF-8
    if (!fx::is_one_line(text)) return std::nullopt;
    return text;
}

json request_json(const fx::Request& written) {
    return json{{"written", written.written}, {"answer_due", written.answer_due}};
}

// POST /v1/selection, /v1/model, /v1/poke: what is written, or why not.
Response write(const Request& request, std::string_view path, const Hub& hub, const std::string& origin) {
    if (path == "/v1/poke") {
        static constexpr std::string_view names[] = {"posted", "no_window", "refused", "not_windows"};
        const fx::Poke poke = fx::request_read_now(hub.options.folder);
        return answer(request, http::status::ok,
                      json{{"poke", names[static_cast<int>(poke)]}}.dump(), "application/json", origin);
    }
    const json body = json::parse(request.body(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return refuse(request, http::status::bad_request, "the body is not a JSON object", origin);
    try {
        if (path == "/v1/selection") {
            const auto found = body.find("guids");
            if (found == body.end() || !found->is_array())
                return refuse(request, http::status::bad_request, "guids: an array of GUIDs is needed", origin);
            std::vector<std::u16string> guids;
            guids.reserve(found->size());
            for (const json& guid : *found) {
                std::optional<std::u16string> text = one_line(guid);
                if (!text)
                    return refuse(request, http::status::bad_request,
                                  "guids: each GUID is a text without a line break or U+0000", origin);
                guids.push_back(std::move(*text));
            }
            return answer(request, http::status::ok, request_json(fx::write_selection(hub.options.folder, guids)).dump(),
                          "application/json", origin);
        }
        const auto found = body.find("path");
        const std::optional<std::u16string> model = found == body.end() ? std::nullopt : one_line(*found);
        if (!model)
            return refuse(request, http::status::bad_request, "path: a text without a line break or U+0000", origin);
        if (!exchange::is_model_path_to_load(*model))
            return refuse(request, http::status::unprocessable_entity,
                          "path: only a file on a drive or a share (C:\\..., \\\\server\\share\\...) is opened",
                          origin);
        return answer(request, http::status::ok, request_json(fx::write_model_path(hub.options.folder, *model)).dump(),
                      "application/json", origin);
    } catch (const fx::ExchangeError& error) {
        return refuse(request, http::status::service_unavailable, error.what(), origin);
    }
}

// ---------------------------------------------------------------------------
// GET /v1/events: server-sent events, one JSON object a line of "data:".

class EventStream : public std::enable_shared_from_this<EventStream> {
public:
    EventStream(tcp::socket socket, Slot slot, Hub& hub)
        : socket_(std::move(socket)), slot_(std::move(slot)), hub_(hub), heartbeat_(hub.io) {}

    void start(std::string headers) {
        queue_.push_back(std::move(headers));
        for (const std::string& event : state_events(hub_.exchange->state())) push(event);
        send();
        watch_for_close();
        beat();
    }

    void push(const std::string& event) {
        if (closed_) return;
        if (queue_.size() >= hub_.options.event_backlog) {   // a client that reads no more
            close();
            return;
        }
        queue_.push_back("data: " + event + "\n\n");
        send();
    }

    bool closed() const { return closed_; }

private:
    void send() {
        if (writing_ || queue_.empty() || closed_) return;
        writing_ = true;
        asio::async_write(socket_, asio::buffer(queue_.front()),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->writing_ = false;
                              if (error) return self->close();
                              self->queue_.pop_front();
                              self->send();
                          });
    }

    // The client sends nothing more: a read ends only when it goes away.
    void watch_for_close() {
        socket_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->watch_for_close();
        });
    }

    void beat() {
        heartbeat_.expires_after(hub_.options.heartbeat);
        heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->closed_) return;
            if (self->queue_.empty()) self->queue_.push_back(": keep-alive\n\n");
            self->send();
            self->beat();
        });
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        heartbeat_.cancel();
    }

    tcp::socket socket_;
    Slot slot_;
    Hub& hub_;
    asio::steady_timer heartbeat_;
    std::deque<std::string> queue_;
    std::array<char, 256> sink_{};
    bool writing_ = false;
    bool closed_ = false;
};

void Hub::broadcast(const std::string& event) {
    std::erase_if(streams, [](const std::weak_ptr<EventStream>& stream) {
        const auto alive = stream.lock();
        return !alive || alive->closed();
    });
    for (const std::weak_ptr<EventStream>& stream : streams)
        if (const auto alive = stream.lock()) alive->push(event);
}

// ---------------------------------------------------------------------------
// One HTTP connection: requests one after the other, each checked first.

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Slot slot, Hub& hub)
        : stream_(std::move(socket)), slot_(std::move(slot)), hub_(hub) {}

    void read() {
        parser_.emplace();
        parser_->body_limit(hub_.options.body_limit);
        parser_->header_limit(static_cast<std::uint32_t>(hub_.options.header_limit));
        stream_.expires_after(hub_.options.request_timeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
    }

private:
    void on_read(beast::error_code error) {
        if (error == http::error::body_limit) {
            // Nothing more is read from this connection: answered, then closed.
            Request request = parser_->release();
            request.keep_alive(false);
            return send(refuse(request, http::status::payload_too_large,
                               "the body is larger than " + std::to_string(hub_.options.body_limit) + " bytes", {}));
        }
        if (error == http::error::header_limit) {
            Request request;
            request.version(11);
            request.keep_alive(false);
            return send(refuse(request, http::status::request_header_fields_too_large, "the headers are too large", {}));
        }
        if (error) return close();
        handle(parser_->release());
    }

    void handle(Request request) {
        const std::string_view target(request.target().data(), request.target().size());
        const std::string_view path = target_path(target);
        const auto header = [&](http::field field) {
            const auto found = request.find(field);
            return found == request.end() ? std::optional<std::string_view>()
                                          : std::string_view(found->value().data(), found->value().size());
        };
        // DNS rebinding: a page of another name that resolves to the loopback.
        const auto host = header(http::field::host);
        if (!host || !host_allowed(*host, hub_.port))
            return send(refuse(request, http::status::forbidden, "the Host header does not name this bridge", {}));
        // Another site's page: the browser tells where it comes from.
        std::string allowed_origin;
        if (const auto origin = header(http::field::origin)) {
            if (!origin_allowed(*origin, hub_.allowed_origins))
                return send(refuse(request, http::status::forbidden, "this origin is not allowed", {}));
            allowed_origin = std::string(*origin);
        }
        if (request.method() == http::verb::options) {   // a preflight, which carries no token
            Response response = answer(request, http::status::no_content, {}, "text/plain", allowed_origin);
            response.body().clear();
            if (!allowed_origin.empty()) {
                response.set(http::field::access_control_allow_methods, "GET, POST");
                response.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
                response.set(http::field::access_control_max_age, "600");
            }
            response.prepare_payload();
            return send(std::move(response));
        }
        if (request.method() == http::verb::get)
            if (std::optional<Response> page = static_file(request, path)) return send(std::move(*page));

        const auto authorization = header(http::field::authorization);
        std::optional<std::string_view> token = authorization ? bearer_token(*authorization) : std::nullopt;
        if (!token && path == "/v1/events") token = query_token(target);
        if (!token || !same_secret(*token, hub_.options.token))
            return send(refuse(request, http::status::unauthorized, "the token is missing or wrong", allowed_origin));

        const bool reading = path == "/v1/state" || path == "/v1/events";
        const bool writing = path == "/v1/selection" || path == "/v1/model" || path == "/v1/poke";
        if (!reading && !writing) return send(refuse(request, http::status::not_found, "no such resource", allowed_origin));
        if (reading != (request.method() == http::verb::get)) {
            Response response = refuse(request, http::status::method_not_allowed,
                                       reading ? "only GET" : "only POST", allowed_origin);
            response.set(http::field::allow, reading ? "GET" : "POST");
            return send(std::move(response));
        }
        if (writing) {
            const auto type = header(http::field::content_type);
            if (!type || !is_json_content_type(*type))
                return send(refuse(request, http::status::unsupported_media_type,
                                   "a change is a POST with Content-Type: application/json", allowed_origin));
            return send(write(request, path, hub_, allowed_origin));
        }
        if (path == "/v1/state") {
            if (const std::string problem = hub_.exchange->problem(); !problem.empty())
                return send(refuse(request, http::status::service_unavailable, problem, allowed_origin));
            return send(answer(request, http::status::ok, state_json(hub_.exchange->state()), "application/json",
                               allowed_origin));
        }
        start_events(request, allowed_origin);
    }

    void start_events(const Request& request, const std::string& origin) {
        Response response{http::status::ok, request.version()};
        common_headers(response, origin);
        response.set(http::field::content_type, "text/event-stream");
        response.set(http::field::connection, "keep-alive");
        std::ostringstream headers;
        headers << response.base();
        stream_.expires_never();
        auto events = std::make_shared<EventStream>(stream_.release_socket(), std::move(slot_), hub_);
        hub_.streams.push_back(events);
        events->start(headers.str());
    }

    void send(Response response) {
        response_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(hub_.options.request_timeout);
        http::async_write(stream_, *response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || !self->response_->keep_alive()) return self->close();
            self->response_.reset();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Slot slot_;
    Hub& hub_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Response> response_;
};

// Accepts connections on one address while there is room for them.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(Hub& hub, tcp::acceptor acceptor) : hub_(hub), acceptor_(std::move(acceptor)) {}

    void accept() {
        acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                if (self->hub_.connections >= self->hub_.options.max_connections) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<HttpSession>(std::move(socket), Slot(self->hub_), self->hub_)->read();
                }
            }
            self->accept();
        });
    }

private:
    Hub& hub_;
    tcp::acceptor acceptor_;
};

tcp::acceptor open_acceptor(asio::io_context& io, const tcp::endpoint& endpoint, beast::error_code& error) {
    tcp::acceptor acceptor(io);
    if (acceptor.open(endpoint.protocol(), error)) return acceptor;
    if (endpoint.protocol() == tcp::v6()) acceptor.set_option(asio::ip::v6_only(true), error);
    if (acceptor.bind(endpoint, error)) return acceptor;
    acceptor.listen(asio::socket_base::max_listen_connections, error);
    return acceptor;
}

}  // namespace

int serve(const ServerOptions& options, const std::function<void(unsigned short)>& listening) {
    asio::io_context io;
    Hub hub(options, io);
    beast::error_code error;
    tcp::acceptor v4 = open_acceptor(io, {asio::ip::make_address_v4("127.0.0.1"), options.port}, error);
    if (error) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + error.message());
    hub.port = v4.local_endpoint().port();
    // [::1] on the same port where the system has IPv6; without it the bridge still serves.
    beast::error_code v6_error;
    tcp::acceptor v6 = open_acceptor(io, {asio::ip::make_address_v6("::1"), hub.port}, v6_error);
    hub.allowed_origins = own_origins(hub.port);
    hub.allowed_origins.insert(hub.allowed_origins.end(), options.origins.begin(), options.origins.end());
    hub.exchange = std::make_unique<ExchangeFollower>(options.folder, options.poll, [&hub](std::string event) {
        asio::post(hub.io, [&hub, event = std::move(event)] { hub.broadcast(event); });
    });

    std::make_shared<Listener>(hub, std::move(v4))->accept();
    if (!v6_error) std::make_shared<Listener>(hub, std::move(v6))->accept();
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](beast::error_code, int) { io.stop(); });
    listening(hub.port);
    io.run();
    hub.exchange.reset();   // its thread ends before the hub goes
    return 0;
}

}  // namespace fenwa_web
