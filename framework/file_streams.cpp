#include "framework/file_streams.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "framework/unit_scan.h"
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

// The least room the first read of a file gets, and the first step by which
// it grows, in units: every exchange file of a usual selection fits.
constexpr std::size_t first_read_units = 4096;

unsigned char* bytes_of(std::u16string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

// --- writing -------------------------------------------------------------------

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

void OutFile::write_bytes(const void* data, std::size_t size) {
    if (size != 0 && platform::file_api().write(data, size, file_) != size) throw stream_error;
}

void OutFile::write(const void* data, unsigned count) { write_bytes(data, count); }

OutFile& OutFile::operator<<(const std::u16string& text) {
    write_bytes(text.data(), text.size() * sizeof(char16_t));
    return *this;
}

bool write_whole_file(const std::u16string& path, std::u16string_view text) {
    if (path.empty()) return false;   // "" names no file, and ".tmp" beside it would be one
    const std::u16string beside = path + u".tmp";
    bool written = false;
    {
        OutFile file(beside, std::nothrow);
        if (!file.is_open()) return false;
        try {
            file.write_bytes(text.data(), text.size() * sizeof(char16_t));
            file.close();   // a full disk often shows only here, as the buffer goes out
            written = true;
        } catch (int) {   // the stream error: a short write or a failed close
        }
    }   // closed here after a failed write, so that it can be removed
    if (written && platform::file_api().replace(beside, path)) return true;
    platform::file_api().remove(beside);   // nothing is left beside the file
    return false;
}

// --- reading -------------------------------------------------------------------

InFile::InFile(const std::u16string& path) : file_(open_or_throw(path, "rb")), opened_(true) {}

InFile::InFile(const std::u16string& path, std::nothrow_t) {
    // The runtime library says why an open failed only through errno: ENOENT
    // for a file or folder that is not there (Windows' "file not found" and
    // "path not found" alike). An open that fails without saying so is not
    // taken for a missing file.
    errno = 0;
    file_ = platform::file_api().open(path, "rb");
    opened_ = file_ != nullptr;
    missing_ = !opened_ && errno == ENOENT;
}

InFile::~InFile() {
    if (file_) platform::file_api().close(file_);
}

std::size_t InFile::read_file(unsigned char* buffer, std::size_t size) {
    if (!file_) return 0;   // read to its end already
    const auto& api = platform::file_api();
    const std::size_t got = api.read(buffer, size, file_);
    if (got < size) {
        if (api.error(file_) != 0) failed_ = true;
        api.close(file_);   // only read: nothing to write out, nothing to report
        file_ = nullptr;
    }
    return got;
}

void InFile::read_head() {
    head_read_ = true;
    head_size_ = read_file(head_, sizeof head_);
}

void InFile::start_content() {
    content_started_ = true;
    // Into the units content_ holds (a text's, lent by >>: one kept from the
    // last read holds about the file), at least first_read_units: a file
    // that fits is taken by one read that comes up short, with no further
    // call (the idle polls of small lists).
    if (content_.size() < first_read_units) content_.resize(first_read_units);
    const std::size_t head_kept = head_size_ - mark_size_;   // a head that is no mark starts the content
    std::memcpy(bytes_of(content_), head_ + mark_size_, head_kept);
    content_bytes_ = head_kept;
}

bool InFile::read_block() {
    if (!file_) return false;   // read to its end, or to an error
    if (content_bytes_ == content_.size() * sizeof(char16_t)) grow_room();
    const std::size_t room = content_.size() * sizeof(char16_t) - content_bytes_;
    content_bytes_ += read_file(bytes_of(content_) + content_bytes_, room);
    return true;
}

void InFile::read_all() {
    if (!content_started_) start_content();
    while (read_block()) {
    }
}

std::size_t InFile::find_zero(std::size_t from) {
    for (std::size_t scanned = std::max(from, scanned_units_);;) {
        const std::size_t held = content_bytes_ / sizeof(char16_t);   // a final odd byte is no unit
        if (scanned < held) {
            const char16_t* const begin = content_.data();
            const char16_t* const zero = find_unit(begin + scanned, begin + held, u'\0');
            scanned_units_ = static_cast<std::size_t>(zero - begin);
            if (zero != begin + held) return scanned_units_;
            scanned = held;
        }
        if (!read_block()) return std::u16string::npos;
    }
}

void InFile::grow_room() {
    std::size_t units = 2 * content_.size();
    if (const long long bytes = platform::file_api().size(file_); bytes > static_cast<long long>(mark_size_)) {
        const std::size_t whole_file = (static_cast<std::size_t>(bytes) - mark_size_ + 1) / sizeof(char16_t) + 1;
        if (whole_file > content_.size()) units = std::min(units, whole_file);
    }
    if (units > content_.capacity()) {
        std::u16string room;
        room.reserve(units);   // from no memory: exactly this much
        room.assign(content_);
        content_.swap(room);
    }
    content_.resize(units);
}

unsigned char InFile::byte_at(std::size_t offset) const {
    if (!content_started_) return head_[offset];
    if (offset < mark_size_) return head_[offset];
    return reinterpret_cast<const unsigned char*>(content_.data())[offset - mark_size_];
}

unsigned InFile::read(void* buffer, unsigned count) {
    read_all();
    const std::size_t size = mark_size_ + content_bytes_;
    const auto got = static_cast<unsigned>(std::min<std::size_t>(count, size - position_));
    auto* const out = static_cast<unsigned char*>(buffer);
    for (unsigned i = 0; i < got; ++i) out[i] = byte_at(position_ + i);
    position_ += got;
    if (got < count) at_end_ = true;
    return got;
}

void InFile::SkipBOM() {
    if (at_end_) return;   // no going back to the start
    const bool at_open = !head_read_ && !content_started_;
    if (at_open)
        read_head();   // the first two bytes decide; the rest waits for >>
    else
        read_all();
    const std::size_t known = content_started_ ? mark_size_ + content_bytes_ : head_size_;
    if (position_ < known && byte_at(position_) == 0xFF) {
        // Only the first byte decides; the one after it goes with it, if there is one.
        at_end_ = position_ + 2 > known;
        position_ = std::min(position_ + 2, known);
        if (at_open) mark_size_ = position_;   // kept out of content_
    } else {
        position_ = 0;   // no mark: the next read starts at byte 0
        at_end_ = false;
    }
}

InFile& InFile::operator>>(std::u16string& text) {
    if (!content_started_) {
        content_.swap(text);   // the file is read into the text's memory
        start_content();
    }
    if (position_ < mark_size_ || (position_ - mark_size_) % sizeof(char16_t) != 0) {
        // Off a unit of content_ (back over a kept mark, or after a read()
        // of an odd count): unit by unit.
        read_all();
        const std::size_t size = mark_size_ + content_bytes_;
        text.clear();
        for (; size - position_ >= sizeof(char16_t); position_ += sizeof(char16_t)) {
            const auto unit = static_cast<char16_t>(byte_at(position_) | byte_at(position_ + 1) << 8);
            if (unit == u'\0') {
                position_ += sizeof(char16_t);
                return *this;
            }
            text += unit;
        }
        position_ = size;
        at_end_ = true;
        return *this;
    }
    const std::size_t first = (position_ - mark_size_) / sizeof(char16_t);
    if (const std::size_t zero = find_zero(first); zero != std::u16string::npos) {
        text.assign(content_.data() + first, zero - first);
        position_ = mark_size_ + (zero + 1) * sizeof(char16_t);
        return *this;
    }
    // The text runs to the end of the file, read whole now: content_'s
    // memory goes to it, the units moved to its front first, and the text's
    // memory to content_, which holds nothing from now on.
    const std::size_t count = content_bytes_ / sizeof(char16_t) - first;   // a final odd byte is no unit
    if (first != 0) std::memmove(content_.data(), content_.data() + first, count * sizeof(char16_t));
    content_.resize(count);
    text.swap(content_);
    content_.clear();
    content_bytes_ = 0;
    scanned_units_ = 0;
    position_ = mark_size_;
    at_end_ = true;
    return *this;
}
