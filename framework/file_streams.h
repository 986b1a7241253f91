// The plug-in's only file input and output: UTF-16 texts as raw little-endian
// code units, through the runtime library's buffered streams
// (platform::file_api(), which tests may swap to inject faults).
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

// Thrown by OutFile and InFile on a failed open, a short write or a failed
// close, and by nothing else; callers catch it and give up that file's work.
constexpr int stream_error = 1;

// Creates or truncates a file and writes code units into it, no byte-order
// mark, no terminator, no line-end translation. The destructor closes it.
class OutFile {
public:
    explicit OutFile(const std::u16string& path);   // throws stream_error
    // A file that cannot be opened is no error here: is_open() says so, and
    // nothing else may be called then.
    OutFile(const std::u16string& path, std::nothrow_t);
    ~OutFile();   // closes the file if close() has not; a failure there goes unreported
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    void write(const void* data, unsigned count);   // throws stream_error when short
    OutFile& operator<<(const std::u16string& text);   // 2 bytes a unit, low byte first
    // Writes out what the runtime library still buffers and closes the file;
    // throws stream_error when that fails, as a write that came up short.
    void close();

private:
    std::FILE* file_;
};

// Opens an existing file and reads code units from it, up to the end of the
// data or the first zero unit.
//
// A failure of the system counts as the end of the data: a read error ends
// the text with what was read before it, and a seek that fails (to the start
// in SkipBOM, or back to just after a zero unit) leaves the position unknown,
// so nothing after it is taken as text. From then on failed() is true and
// every further read gives nothing: no text is ever pieced together across a
// failure. The end of the file, once reached, also stays until a seek.
class InFile {
public:
    explicit InFile(const std::u16string& path);   // throws stream_error
    // A missing file, the usual case of an idle poll, is no error here:
    // is_open() says so, and nothing else may be called then.
    InFile(const std::u16string& path, std::nothrow_t);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // Not opened because there is no such file: its content is known (none),
    // unlike that of a file the system would not open (held, or refused).
    bool missing() const { return missing_; }
    // A read or a seek of this stream failed: what was read may be cut short.
    bool failed() const { return failed_; }
    unsigned read(void* buffer, unsigned count);   // the number of bytes read
    // Drops 0xFF and the byte after it at the start of the file; with no
    // mark, the next read starts at byte 0. Does nothing once the end is reached.
    void SkipBOM();
    // Replaces `text` with the units from here to the end or the next zero
    // unit; the zero unit is consumed, so a second >> continues after it.
    InFile& operator>>(std::u16string& text);

private:
    // Reads through the file table; a short read marks the end, an error the failure.
    std::size_t read_bytes(void* buffer, std::size_t size);
    void seek_start();
    void leave_just_after_zero(const char16_t* read_start, const char16_t* zero, std::size_t bytes_read);

    std::FILE* file_;
    bool missing_ = false;
    bool at_end_ = false;   // a read came up short: the end of the file, or an error
    bool failed_ = false;
};
