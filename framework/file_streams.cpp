#include "framework/file_streams.h"

#include <algorithm>
#include <bit>
#include <cerrno>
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

// What operator>> reads first; a file that does not fit is measured and
// the rest read at once. What lies beyond a zero unit is handed back with one seek.
constexpr std::size_t units_per_read = 8192;

// The bytes from the position to the end of the file; 0 when the stream
// cannot tell. Only a size hint: the reads below decide what the text holds.
std::size_t bytes_left(std::FILE* file) {
    const long long left = platform::file_api().bytes_left(file);
    return left > 0 ? static_cast<std::size_t>(left) : 0;
}

// The first zero unit in [first, last), or last. Blocks are tested whole
// first, a loop the compiler turns into vector compares: a poll scans every
// unit of the exchange files.
const char16_t* find_zero(const char16_t* first, const char16_t* last) {
    constexpr std::ptrdiff_t block = 32;
    while (last - first >= block) {
        unsigned zeros = 0;
        for (std::ptrdiff_t i = 0; i < block; ++i) zeros += first[i] == u'\0';
        if (zeros != 0) break;
        first += block;
    }
    return std::find(first, last, u'\0');
}

}  // namespace

OutFile::OutFile(const std::u16string& path) : file_(open_or_throw(path, "wb")) {}

OutFile::OutFile(const std::u16string& path, std::nothrow_t) : file_(platform::file_api().open(path, "wb")) {}

OutFile::~OutFile() {
    if (file_) platform::file_api().close(file_);   // flushes; a failure here goes unreported
}

void OutFile::close() {
    std::FILE* const file = file_;
    file_ = nullptr;
    if (platform::file_api().close(file) != 0) throw stream_error;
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

InFile::InFile(const std::u16string& path, std::nothrow_t) {
    // The runtime library says why an open failed only through errno: ENOENT
    // for a file or folder that is not there (Windows' "file not found" and
    // "path not found" alike). An open that fails without saying so is not
    // taken for a missing file.
    errno = 0;
    file_ = platform::file_api().open(path, "rb");
    missing_ = file_ == nullptr && errno == ENOENT;
}

InFile::~InFile() {
    if (file_) platform::file_api().close(file_);
}

unsigned InFile::read(void* buffer, unsigned count) {
    if (count == 0) return 0;
    return static_cast<unsigned>(read_bytes(buffer, count));
}

std::size_t InFile::read_bytes(void* buffer, std::size_t size) {
    if (at_end_ || failed_) return 0;
    const auto& api = platform::file_api();
    const std::size_t got = api.read(buffer, size, file_);
    if (got < size) {
        at_end_ = true;
        if (api.error(file_) != 0) failed_ = true;
    }
    return got;
}

void InFile::seek_start() {
    if (platform::file_api().seek_start(file_) != 0)
        failed_ = true;   // the position is unknown: nothing more is read
    else
        at_end_ = false;
}

void InFile::SkipBOM() {
    if (at_end_ || failed_) return;   // no going back to the start
    unsigned char first = 0;
    const std::size_t got = read_bytes(&first, 1);
    if (got == 1 && first == 0xFF) {
        unsigned char second = 0;
        read_bytes(&second, 1);   // only the first byte decides; this one just goes
        return;
    }
    if (got == 1) seek_start();   // no mark: the first read starts at byte 0 again
}

InFile& InFile::operator>>(std::u16string& text) {
    // The first read goes to the stack, so that a small text, the usual
    // case, is copied into `text` unit for unit and `text` is never first
    // filled with zeros it would drop.
    char16_t first_block[units_per_read];
    const std::size_t first_bytes = read_bytes(first_block, sizeof first_block);
    const std::size_t first_count = first_bytes / sizeof(char16_t);   // a final odd byte is dropped
    const char16_t* const first_zero = find_zero(first_block, first_block + first_count);
    if (first_zero != first_block + first_count || first_count < units_per_read) {
        text.assign(first_block, static_cast<std::size_t>(first_zero - first_block));
        if (first_zero != first_block + first_count)
            leave_just_after_zero(first_block, first_zero, first_bytes);
        return *this;   // the end of the text, of the file, or a read error
    }

    // A large file: the rest is measured and read at once straight into the
    // text, with room for one unit more so that the end shows in the same
    // read: growing the text piece by piece would allocate and copy it again
    // and again. The units `text` held before are overwritten, not filled
    // with zeros first: only what it grows by is filled.
    std::size_t held = first_count;   // units of `text` that came from the file
    std::size_t room = std::max(bytes_left(file_) / sizeof(char16_t) + 1, held);
    if (text.capacity() < held + room) {
        text.clear();   // it moves anyway: copy nothing across
        text.reserve(held + room);
    }
    if (text.size() < held)
        text.resize(held);
    std::copy(first_block, first_block + held, text.begin());
    for (;;) {
        if (text.size() < held + room)
            text.resize(held + room);
        char16_t* const begin = text.data() + held;
        const std::size_t bytes = read_bytes(begin, room * sizeof(char16_t));
        const std::size_t count = bytes / sizeof(char16_t);
        const char16_t* const zero = find_zero(begin, begin + count);
        if (zero != begin + count) {
            text.resize(static_cast<std::size_t>(zero - text.data()));
            leave_just_after_zero(begin, zero, bytes);
            return *this;
        }
        held += count;
        if (count < room) {   // end of file, or a read error
            text.resize(held);
            return *this;
        }
        room = std::max(bytes_left(file_) / sizeof(char16_t) + 1, held);
    }
}

// Leaves the position just after the zero unit of the last read. Seeking even
// by 0 clears the end of the file reached by reading ahead, as reading unit
// by unit would not have reached it. When the seek fails the text before the
// zero unit stands, but the stream gives nothing more: the next read would
// start at an unknown place.
void InFile::leave_just_after_zero(const char16_t* read_start, const char16_t* zero, std::size_t bytes_read) {
    const std::size_t consumed = static_cast<std::size_t>(zero - read_start + 1) * sizeof(char16_t);
    if (platform::file_api().seek_current(file_, -static_cast<long>(bytes_read - consumed)) != 0)
        failed_ = true;
    else
        at_end_ = false;
}
