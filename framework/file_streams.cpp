#include "framework/file_streams.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/platform.h"

// Code units go to and from the file straight out of char16_t memory, which
// holds them low byte first on every target this plug-in is built for.
static_assert(std::endian::native == std::endian::little);

namespace {

std::FILE* open_or_throw(const std::u16string& path, const char* mode) {
    std::FILE* file = platform::file_api().open(path, mode);
    if (file == nullptr) throw stream_error;
    return file;
}

// Units read per call by operator>>: large files are read in linear time,
// and what lies beyond a zero unit is handed back with one seek.
constexpr std::size_t units_per_read = 8192;

}  // namespace

OutFile::OutFile(const std::u16string& path) : file_(open_or_throw(path, "wb")) {}

OutFile::~OutFile() {
    platform::file_api().close(file_);   // flushes; a failure here goes unreported
}

void OutFile::write(const void* data, unsigned count) {
    if (count == 0) return;
    if (platform::file_api().write(data, count, file_) != count) throw stream_error;
}

OutFile& OutFile::operator<<(const std::u16string& text) {
    const std::size_t bytes = text.size() * sizeof(char16_t);
    if (bytes != 0 && platform::file_api().write(text.data(), bytes, file_) != bytes) throw stream_error;
    return *this;
}

InFile::InFile(const std::u16string& path) : file_(open_or_throw(path, "rb")) {}

InFile::~InFile() {
    platform::file_api().close(file_);
}

unsigned InFile::read(void* buffer, unsigned count) {
    if (count == 0) return 0;
    return static_cast<unsigned>(platform::file_api().read(buffer, count, file_));
}

void InFile::SkipBOM() {
    const auto& api = platform::file_api();
    if (std::feof(file_)) return;
    unsigned char first = 0;
    if (api.read(&first, 1, file_) != 1 || first != 0xFF) {
        api.seek_start(file_);   // no mark: the first read starts at byte 0 again
        return;
    }
    if (std::feof(file_)) return;
    unsigned char second = 0;
    api.read(&second, 1, file_);   // only the first byte decides; this one just goes
}

InFile& InFile::operator>>(std::u16string& text) {
    const auto& api = platform::file_api();
    text.clear();
    char16_t units[units_per_read];
    for (;;) {
        const std::size_t bytes = api.read(units, sizeof units, file_);
        const std::size_t count = bytes / sizeof(char16_t);   // a final odd byte is dropped
        const char16_t* const end = units + count;
        const char16_t* const zero = std::find(static_cast<const char16_t*>(units), end, u'\0');
        text.append(units, static_cast<std::size_t>(zero - units));
        if (zero != end) {
            // Leave the position just after the zero unit. Seeking even by 0
            // clears an end-of-file flag set by reading ahead, as reading
            // unit by unit would not have set it.
            const std::size_t consumed = static_cast<std::size_t>(zero - units + 1) * sizeof(char16_t);
            api.seek_current(file_, -static_cast<long>(bytes - consumed));
            return *this;
        }
        if (bytes < sizeof units) return *this;   // end of file, or a read error
    }
}
