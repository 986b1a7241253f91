// The bridge's token: 256 bits from the operating system's generator.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <cerrno>
#include <sys/random.h>
#endif

#include "web_server.h"

namespace fenwa_web {

// Fills 32 bytes from the system generator and writes each one as two lowercase hex digits, high
// half first, so the token is 64 characters long; if the generator fails, it throws.
std::string new_token() {
    std::array<unsigned char, 32> bytes{};
#ifdef _WIN32
    if (BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("the system's random generator failed");
#else
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill only part of the array or be interrupted by a signal. EINTR is
        // retried, any other error or a zero count throws, and filling resumes at the offset
        // already reached.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error("the system's random generator failed");
        filled += static_cast<std::size_t>(got);
    }
#endif
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // For example, byte 0xa7 adds "a" and then "7".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

}  // namespace fenwa_web
