#include "web_server.h"

#include <array>
#include <csignal>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "web_answers.h"
#include "web_bodies.h"
#include "web_changes.h"
#include "web_exchange.h"
#include "web_guard.h"
#include "web_judge.h"

namespace fenwa_web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

class EventStream;
class HttpSession;

// Page codes not yet used, and sessions, kept at most this many (the oldest go).
constexpr std::size_t kept_codes = 16;
constexpr std::size_t kept_sessions = 64;
// What a refused request may still send after its answer, read and dropped,
// so that the client reads the answer rather than a reset connection.
constexpr std::size_t drain_limit = 1u << 20;
constexpr std::chrono::seconds drain_time{2};

// What every connection shares: the options, the exchange, the open event
// streams, the connections waiting for their headers, the worker that
// carries out changes, the page's codes and sessions.
struct Hub {
    Hub(const ServerOptions& options, asio::io_context& io) : options(options), io(io) {}

    const ServerOptions& options;
    asio::io_context& io;
    asio::thread_pool worker{1};   // one: changes are written in the order they came
    unsigned short port = 0;
    std::vector<std::string> allowed_origins;
    std::unique_ptr<ExchangeFollower> exchange;
    std::vector<std::weak_ptr<EventStream>> streams;
    std::list<std::weak_ptr<HttpSession>> waiting;   // for their headers, oldest first
    std::size_t connections = 0;
    std::deque<std::string> page_codes;
    std::deque<std::string> sessions;

    void broadcast(const FileEvent& event);
    bool make_room();

    bool token_valid(std::string_view token) const {
        bool valid = same_secret(token, options.token);
        for (const std::string& session : sessions) valid = same_secret(token, session) || valid;
        return valid;
    }

    std::string new_page_code() {
        page_codes.push_back(new_token());
        if (page_codes.size() > kept_codes) page_codes.pop_front();
        return page_codes.back();
    }

    // The session for a page's one-time code; nothing when the code is not one given out or was used.
    std::optional<std::string> open_session(std::string_view code) {
        for (auto it = page_codes.begin(); it != page_codes.end(); ++it) {
            if (!same_secret(code, *it)) continue;
            page_codes.erase(it);
            sessions.push_back(new_token());
            if (sessions.size() > kept_sessions) sessions.pop_front();
            return sessions.back();
        }
        return std::nullopt;
    }
};

// One connection's place in the count; given back when the socket is closed
// for good, by whichever object owns it last, or at once when it is made room for.
class Slot {
public:
    explicit Slot(Hub& hub) : hub_(&hub) { ++hub.connections; }
    Slot(Slot&& other) noexcept : hub_(std::exchange(other.hub_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() { release(); }

    void release() {
        if (hub_ != nullptr) --hub_->connections;
        hub_ = nullptr;
    }

private:
    Hub* hub_;
};

// ---------------------------------------------------------------------------
// GET /v1/events: server-sent events, one JSON object a line of "data:".
// A stream holds at most one waiting event of each file (a newer one replaces
// it: the client needs the state, not every step), so its backlog is never
// more than the state itself, shared with every other stream; a client that
// takes no byte of an event for request_timeout is dropped.

class EventStream : public std::enable_shared_from_this<EventStream> {
public:
    EventStream(tcp::socket socket, Slot slot, Hub& hub)
        : socket_(std::move(socket)), slot_(std::move(slot)), hub_(hub), heartbeat_(hub.io), deadline_(hub.io) {}

    void start(std::string headers) {
        queue_.push_back({std::nullopt, std::make_shared<const std::string>(std::move(headers))});
        for (const FileEvent& event : hub_.exchange->state()) push(event);
        watch_for_close();
        beat();
    }

    void push(const FileEvent& event) {
        if (closed_) return;
        const auto waiting = queue_.begin() + (writing_ ? 1 : 0);
        queue_.erase(std::remove_if(waiting, queue_.end(), [&](const Queued& queued) { return queued.kind == event.kind; }),
                     queue_.end());
        queue_.push_back({event.kind, event.framed});
        send();
    }

    bool closed() const { return closed_; }

private:
    struct Queued {
        std::optional<FileKind> kind;                  // nothing: the headers or a heartbeat
        std::shared_ptr<const std::string> text;
    };

    void send() {
        if (writing_ || queue_.empty() || closed_) return;
        writing_ = true;
        const std::size_t write = ++writes_;
        deadline_.expires_after(hub_.options.request_timeout);
        deadline_.async_wait([weak = weak_from_this(), write](beast::error_code error) {
            const auto self = weak.lock();
            if (!error && self && self->writing_ && self->writes_ == write) self->close();   // takes nothing
        });
        asio::async_write(socket_, asio::buffer(*queue_.front().text),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->writing_ = false;
                              self->deadline_.cancel();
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
            if (self->queue_.empty()) self->queue_.push_back({std::nullopt, keep_alive()});
            self->send();
            self->beat();
        });
    }

    static std::shared_ptr<const std::string> keep_alive() {
        static const auto text = std::make_shared<const std::string>(": keep-alive\n\n");
        return text;
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        heartbeat_.cancel();
        deadline_.cancel();
        queue_.clear();
    }

    tcp::socket socket_;
    Slot slot_;
    Hub& hub_;
    asio::steady_timer heartbeat_;
    asio::steady_timer deadline_;
    std::deque<Queued> queue_;
    std::array<char, 256> sink_{};
    std::size_t writes_ = 0;
    bool writing_ = false;
    bool closed_ = false;
};

void Hub::broadcast(const FileEvent& event) {
    std::erase_if(streams, [](const std::weak_ptr<EventStream>& stream) {
        const auto alive = stream.lock();
        return !alive || alive->closed();
    });
    for (const std::weak_ptr<EventStream>& stream : streams)
        if (const auto alive = stream.lock()) alive->push(event);
}

// ---------------------------------------------------------------------------
// One HTTP connection: requests one after the other, each judged by its
// start line and headers before its body is read.

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Slot slot, Hub& hub)
        : stream_(std::move(socket)), slot_(std::move(slot)), hub_(hub) {}

    ~HttpSession() { stop_waiting(); }

    void read_head() {
        head_.emplace();
        head_->header_limit(static_cast<std::uint32_t>(hub_.options.header_limit));
        // The length is judged with the rest of the headers. (Boost 1.74 takes
        // "no limit" for a limit of nothing: the largest number stands for it.)
        head_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(hub_.options.header_timeout);
        hub_.waiting.push_back(weak_from_this());
        waiting_ = std::prev(hub_.waiting.end());
        is_waiting_ = true;
        http::async_read_header(stream_, buffer_, *head_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->stop_waiting();
            self->on_head(error);
        });
    }

    // Made room for: the connection goes, and its place in the count at once.
    void evict() {
        is_waiting_ = false;   // the hub has taken it off its list
        slot_.release();
        close();
    }

private:
    void stop_waiting() {
        if (is_waiting_) hub_.waiting.erase(waiting_);
        is_waiting_ = false;
    }

    void on_head(beast::error_code error) {
        if (error == http::error::header_limit) {
            Asked asked;
            return send(refuse(asked, http::status::request_header_fields_too_large, "the headers are too large"), true);
        }
        if (error) return close();
        const auto& request = head_->get();
        const auto header = [&](http::field field) {
            const auto found = request.find(field);
            return found == request.end() ? std::optional<std::string_view>()
                                          : std::string_view(found->value().data(), found->value().size());
        };
        RequestHead head;
        head.method = std::string_view(request.method_string().data(), request.method_string().size());
        head.target = std::string_view(request.target().data(), request.target().size());
        for (auto [at, end] = request.equal_range(http::field::host); at != end; ++at)
            head.hosts.emplace_back(at->value().data(), at->value().size());
        head.origin = header(http::field::origin);
        head.authorization = header(http::field::authorization);
        head.content_type = header(http::field::content_type);
        if (const auto length = head_->content_length()) head.content_length = *length;
        head.chunked = head_->chunked();
        const bool has_body = head.chunked || head.content_length.value_or(0) > 0;

        JudgeRules rules;
        rules.port = hub_.port;
        rules.origins = &hub_.allowed_origins;
        rules.body_limit = hub_.options.body_limit;
        rules.token_valid = [this](std::string_view token) { return hub_.token_valid(token); };
        verdict_ = judge(head, rules);
        asked_.version = request.version();
        asked_.head = request.method() == http::verb::head;
        asked_.origin = verdict_.origin;
        asked_.keep_alive = request.keep_alive();   // a body that is not read ends the connection (send)
        if (verdict_.status != 0)
            return send(refuse(asked_, static_cast<http::status>(verdict_.status), verdict_.why, verdict_.allow), has_body);
        if (verdict_.preflight) {
            const auto found = request.find("Access-Control-Request-Private-Network");
            const bool private_network = found != request.end() && beast::iequals(found->value(), "true");
            return send(preflight(asked_, private_network), has_body);
        }
        switch (verdict_.route) {
        case Route::page:
        case Route::page_script:
        case Route::client_script: return send(static_file(asked_, target_path(head.target)), has_body);
        case Route::state: return send_state(has_body);
        case Route::events: return has_body ? send(refuse(asked_, http::status::bad_request, "events take no body"), true)
                                            : start_events();
        default: break;
        }
        const auto expect = request.find(http::field::expect);
        if (expect != request.end() && beast::iequals(expect->value(), "100-continue")) return send_continue();
        read_body();
    }

    // A client that waits before it sends its body: the headers passed.
    void send_continue() {
        static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(hub_.options.request_timeout);
        asio::async_write(stream_, asio::buffer(go_on), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->close();
            self->read_body();
        });
    }

    void read_body() {
        body_.emplace(std::move(*head_));
        body_->body_limit(verdict_.body_limit);
        stream_.expires_after(hub_.options.request_timeout);
        http::async_read(stream_, buffer_, *body_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->on_body(error);
        });
    }

    void on_body(beast::error_code error) {
        if (error == http::error::body_limit)
            return send(refuse(asked_, http::status::payload_too_large,
                               "the body is larger than " + std::to_string(verdict_.body_limit) + " bytes"),
                        true);
        if (error) return close();
        std::string body = std::move(body_->get().body());
        body_.reset();
        if (verdict_.route == Route::session) return send_session(body);
        if (verdict_.route == Route::link) return send_link();
        // A poke only posts a message: at once, never behind a huge write.
        if (verdict_.route == Route::poke) {
            const ChangeDone done = carry_out(Route::poke, std::move(body), hub_.options.folder);
            return send(answer(asked_, done.status, done.json, "application/json"));
        }
        // Writes are carried out beside the connections, in the order they came.
        asio::post(hub_.worker, [self = shared_from_this(), route = verdict_.route, body = std::move(body)]() mutable {
            ChangeDone done = carry_out(route, std::move(body), self->hub_.options.folder);
            asio::post(self->hub_.io, [self, done = std::move(done)] {
                if (!done.error.empty()) return self->send(refuse(self->asked_, done.status, done.error));
                self->send(answer(self->asked_, done.status, done.json, "application/json"));
            });
        });
    }

    void send_state(bool has_body) {
        if (const std::string problem = hub_.exchange->problem(); !problem.empty())
            return send(refuse(asked_, http::status::service_unavailable, problem), has_body);
        send(answer(asked_, http::status::ok, state_json(hub_.exchange->state()), "application/json"), has_body);
    }

    // POST /v1/session {"code": CODE}: the page's one-time code for a session token.
    void send_session(std::string_view body) {
        const BodyTexts code = one_text_body(body, "code");
        if (!code.problem.empty()) return send(refuse(asked_, http::status::bad_request, code.problem));
        const std::optional<std::string> session = hub_.open_session(fenwa_exchange::utf16_to_utf8(code.texts.front()));
        if (!session)
            return send(refuse(asked_, http::status::unauthorized,
                               "this page link was used already or is not this bridge's: open a new one"));
        send(answer(asked_, http::status::ok, json{{"token", *session}}.dump(), "application/json"));
    }

    // POST /v1/link: another one-time link to the page.
    void send_link() {
        const std::string page = "http://127.0.0.1:" + std::to_string(hub_.port) + "/#code=" + hub_.new_page_code();
        send(answer(asked_, http::status::ok, json{{"page", page}}.dump(), "application/json"));
    }

    void start_events() {
        Response response{http::status::ok, asked_.version};
        common_headers(response, asked_.origin);
        response.set(http::field::content_type, "text/event-stream");
        response.set(http::field::connection, "keep-alive");
        std::ostringstream headers;
        headers << response.base();
        stream_.expires_never();
        auto events = std::make_shared<EventStream>(stream_.release_socket(), std::move(slot_), hub_);
        hub_.streams.push_back(events);
        events->start(headers.str());
    }

    // Sends the answer; with `drain`, the request's body was not read: the
    // connection ends after it.
    void send(Response response, bool drain = false) {
        if (drain) response.keep_alive(false);
        response_ = std::make_shared<Response>(std::move(response));
        stream_.expires_after(hub_.options.request_timeout);
        http::async_write(stream_, *response_, [self = shared_from_this(), drain](beast::error_code error, std::size_t) {
            if (error) return self->close();
            if (drain) return self->linger();
            if (!self->response_->keep_alive()) return self->close();
            self->response_.reset();
            self->read_head();
        });
    }

    // After a refusal the client may still be sending its body: a little of
    // it is read and dropped before the connection closes.
    void linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(drain_time);
        drain();
    }

    void drain() {
        stream_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code error, std::size_t got) {
            self->drained_ += got;
            if (error || self->drained_ > drain_limit) return self->close();
            self->drain();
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
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> body_;
    Verdict verdict_;
    Asked asked_;
    std::shared_ptr<Response> response_;
    std::list<std::weak_ptr<HttpSession>>::iterator waiting_;
    bool is_waiting_ = false;
    std::array<char, 4096> sink_{};
    std::size_t drained_ = 0;
};

// At the limit, the connection waiting longest for its headers goes.
bool Hub::make_room() {
    while (!waiting.empty()) {
        const auto oldest = waiting.front().lock();
        waiting.pop_front();
        if (oldest) {
            oldest->evict();
            return true;
        }
    }
    return false;
}

// Accepts connections on one address; at the limit, one that has not sent
// its headers makes room, or the new one is closed.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(Hub& hub, tcp::acceptor acceptor) : hub_(hub), acceptor_(std::move(acceptor)) {}

    void accept() {
        acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                Hub& hub = self->hub_;
                if (hub.connections >= hub.options.max_connections && !hub.make_room()) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    std::make_shared<HttpSession>(std::move(socket), Slot(hub), hub)->read_head();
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

int serve(const ServerOptions& options,
          const std::function<void(unsigned short port, const std::string& page_code)>& listening) {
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
    hub.exchange = std::make_unique<ExchangeFollower>(options.folder, options.poll, [&hub](FileEvent event) {
        asio::post(hub.io, [&hub, event = std::move(event)] { hub.broadcast(event); });
    });

    std::make_shared<Listener>(hub, std::move(v4))->accept();
    if (!v6_error) std::make_shared<Listener>(hub, std::move(v6))->accept();
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io](beast::error_code, int) { io.stop(); });
    listening(hub.port, hub.new_page_code());
    io.run();
    hub.worker.join();
    hub.exchange.reset();   // its thread ends before the hub goes
    return 0;
}

}  // namespace fenwa_web
