// The bridge's checks on each request, as text: which Host, Origin, token
// and Content-Type pass.
#include <gtest/gtest.h>

#include "web_guard.h"

namespace fw = fenwa_web;

namespace {

// Pairs an input text with the verdict expected for it; the origin test reuses it with origins in
// place of hosts.
struct HostCase {
    const char* host;
    bool allowed;
};

TEST(WebGuard, OnlyTheLoopbackSpeltPlainlyWithTheBridgesPortIsAHost) {
    const HostCase cases[] = {
        {"127.0.0.1:8123", true},
        {"localhost:8123", true},
        {"LocalHost:8123", true},
        {"[::1]:8123", true},
        {"127.0.0.1", false},               // no port
        {"127.0.0.1:80", false},            // another port
        {"127.0.0.1:08123", false},         // the port padded
        {"127.0.0.1:8123 ", false},
        {" 127.0.0.1:8123", false},
        {"127.1:8123", false},              // other spellings of the loopback
        {"2130706433:8123", false},
        {"0x7f.0.0.1:8123", false},
        {"0177.0.0.1:8123", false},
        {"127.0.0.2:8123", false},
        {"localhost.:8123", false},
        {"[::ffff:127.0.0.1]:8123", false},
        {"[0:0:0:0:0:0:0:1]:8123", false},
        {"evil.example:8123", false},       // DNS rebinding
        {"localhost.evil.example:8123", false},
        {"127.0.0.1.nip.io:8123", false},
        {"127.0.0.1:8123@evil.example", false},
        {"", false},
        {":8123", false},
    };
    // Streaming the input into the failure message shows which case failed. EXPECT rather than
    // ASSERT lets the loop go on and report every failing case.
    for (const HostCase& c : cases) EXPECT_EQ(fw::host_allowed(c.host, 8123), c.allowed) << c.host;
}

TEST(WebGuard, AnOriginPassesOnlyWhenItIsOneOfTheAllowedExactly) {
    // The bridge's own origins are taken as the allowed list, and the test relies on them being
    // the three loopback forms with port 8123; one outside origin is added to them.
    std::vector<std::string> allowed = fw::own_origins(8123);
    allowed.push_back("https://app.example");
    // The comparison is exact: a trailing slash, an explicit default port, another scheme or a
    // longer host each refuse an origin that differs only by that.
    const HostCase cases[] = {
        {"http://127.0.0.1:8123", true},
        {"http://localhost:8123", true},
        {"http://[::1]:8123", true},
        {"https://app.example", true},
        {"https://app.example/", false},
        {"https://app.example:443", false},
        {"http://app.example", false},
        {"https://app.example.evil", false},
        {"https://evil.example", false},
        {"null", false},                    // a sandboxed frame, a file:// page
        {"http://127.0.0.1:8124", false},
        {"", false},
    };
    for (const HostCase& c : cases) EXPECT_EQ(fw::origin_allowed(c.host, allowed), c.allowed) << c.host;
}

// Normalising lowercases the scheme and host. It drops the port only when it is the scheme's
// default (443 for https, 80 for http) and drops a single trailing slash. A path, query, user
// part, other scheme, port 0 or above 65535, an empty or non-numeric port, non-ASCII text, an
// unclosed bracket or a space is refused.
TEST(WebGuard, AnOriginGivenIsTakenInTheFormABrowserSends) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://app.example", "https://app.example"},
        {"HTTPS://App.Example.COM", "https://app.example.com"},
        {"https://x:443", "https://x"},
        {"http://x:80", "http://x"},
        {"http://x:443", "http://x:443"},
        {"https://x:80", "https://x:80"},
        {"https://x/", "https://x"},            // as copied from the address bar
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://127.0.0.1:80", "http://127.0.0.1"},
        {"https://xn--exmple-cua.com", "https://xn--exmple-cua.com"},
        {"https://x/app", nullptr},
        {"https://x?a", nullptr},
        {"https://user@x", nullptr},
        {"ftp://x", nullptr},
        {"x.example", nullptr},
        {"https://", nullptr},
        {"https://x:0", nullptr},
        {"https://x:65536", nullptr},
        {"https://x:", nullptr},
        {"https://x:8o", nullptr},
        {"https://ex\xC3\xA4mple.com", nullptr},   // not ASCII: the browser sends punycode
        {"https://a:b:443", nullptr},
        {"https://[::1", nullptr},
        {"https://a b", nullptr},
    };
    for (const auto& [given, expected] : cases) {
        std::string why;
        const std::optional<std::string> got = fw::normalised_origin(given, why);
        // A null expectation means a refusal: no value, and a reason written into `why`.
        if (expected == nullptr) {
            EXPECT_FALSE(got) << given << " gave " << got.value_or("");
            EXPECT_FALSE(why.empty()) << given;
        } else {
            // If a valid origin is wrongly refused, the value_or puts the refusal reason into the
            // failure message, so it shows what went wrong.
            EXPECT_EQ(got.value_or("(refused: " + why + ")"), expected) << given;
        }
    }
}

TEST(WebGuard, TheTokenMustBeTheSameBytes) {
    // The cases cover a 64-byte secret against itself, shorter and longer inputs, a difference in
    // the last byte and in the first byte, and an empty input.
    const std::string secret(64, 'a');
    EXPECT_TRUE(fw::same_secret(secret, secret));
    EXPECT_FALSE(fw::same_secret(std::string(63, 'a'), secret));
    EXPECT_FALSE(fw::same_secret(std::string(65, 'a'), secret));
    EXPECT_FALSE(fw::same_secret(std::string(63, 'a') + "b", secret));
    EXPECT_FALSE(fw::same_secret("b" + std::string(63, 'a'), secret));
    EXPECT_FALSE(fw::same_secret("", secret));
}

// The word "Bearer" is matched in any letter case, and surrounding spaces are trimmed from the
// token; a missing token or another scheme gives nothing. In the query, only a parameter named
// exactly "token" counts, wherever it stands, and target_path drops the query.
TEST(WebGuard, TheTokenComesAsABearerOrForEventsInTheQuery) {
    EXPECT_EQ(fw::bearer_token("Bearer abc"), "abc");
    EXPECT_EQ(fw::bearer_token("bearer  abc "), "abc");
    EXPECT_EQ(fw::bearer_token("Basic abc"), std::nullopt);
    EXPECT_EQ(fw::bearer_token("Bearer "), std::nullopt);
    EXPECT_EQ(fw::bearer_token("abc"), std::nullopt);
    EXPECT_EQ(fw::query_token("/v1/events?token=abc"), "abc");
    EXPECT_EQ(fw::query_token("/v1/events?x=1&token=abc&y=2"), "abc");
    EXPECT_EQ(fw::query_token("/v1/events?xtoken=abc"), std::nullopt);
    EXPECT_EQ(fw::query_token("/v1/events"), std::nullopt);
    EXPECT_EQ(fw::target_path("/v1/events?token=abc"), "/v1/events");
}

// The media type is compared without regard to case and ignores parameters after ';'. Since
// "application/jsonp" fails, a prefix match is not enough.
TEST(WebGuard, OnlyJsonMayChangeTheState) {
    EXPECT_TRUE(fw::is_json_content_type("application/json"));
    EXPECT_TRUE(fw::is_json_content_type("Application/JSON; charset=utf-8"));
    EXPECT_FALSE(fw::is_json_content_type("text/plain"));
    EXPECT_FALSE(fw::is_json_content_type("application/x-www-form-urlencoded"));
    EXPECT_FALSE(fw::is_json_content_type("multipart/form-data; boundary=x"));
    EXPECT_FALSE(fw::is_json_content_type("application/jsonp"));
    EXPECT_FALSE(fw::is_json_content_type(""));
}

// At 31 characters a token fails and at 32 it passes; letters, digits, '-' and '_' are accepted. A
// space or quote makes the token fail even after 32 good characters.
TEST(WebGuard, AFixedTokenHoldsAtLeast128Bits) {
    EXPECT_TRUE(fw::token_acceptable(std::string(32, 'A')));
    EXPECT_TRUE(fw::token_acceptable("0123456789abcdef0123456789abcdef-_"));
    EXPECT_FALSE(fw::token_acceptable(std::string(31, 'A')));
    EXPECT_FALSE(fw::token_acceptable(std::string(31, 'A') + " "));
    EXPECT_FALSE(fw::token_acceptable(std::string(32, 'A') + "\""));
}

}  // namespace
