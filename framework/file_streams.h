// The plug-in's only file input and output: UTF-16 texts as raw little-endian
// code units, through the runtime library's buffered streams
// (platform::file_api(), which tests may swap to inject faults).
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

// Thrown by OutFile and InFile on a failed open, a short write or a failed
// close, and by nothing else; callers catch it and give up that file's work.
constexpr int stream_error = 1;

// How a whole-file write ended.
enum class Written {
    whole,        // the file holds the text and nothing else
    not_at_all,   // the file could not be opened and is as it was
    cut,          // opened, and so emptied, then a write or the close failed:
                  // the file holds a first part of the text (at most all of
                  // it, at least nothing): its content is unknown
};

// Creates or truncates the file at `path` and writes `text` into it: the
// code units as they are, low byte first, no byte-order mark, no terminator.
// Throws nothing (but std::bad_alloc). Every writer of the plug-in writes
// its files this way, each its whole text at once:
//     if (write_whole_file(path, text) != Written::whole) ...retry later...
Written write_whole_file(const std::u16string& path, std::u16string_view text);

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
    friend Written write_whole_file(const std::u16string& path, std::u16string_view text);
    void write_bytes(const void* data, std::size_t size);   // throws stream_error when short

    std::FILE* file_;
};

// Opens an existing file and reads code units from it, up to the end of the
// data or the first zero unit.
//
// The file is read whole (read until a read comes up short, then closed) at
// the first >> or read(), and served from memory after that. SkipBOM
// before them reads the first two bytes only. The first >> reads the file
// into the memory of the text it is given and hands it back: a text kept
// from one poll to the next takes the file in the same pages every time.
//
// A read error ends the data: the bytes read before it are the file's
// content, nothing after it is read, and failed() says so: no text is ever
// pieced together across a failure.
class InFile {
public:
    explicit InFile(const std::u16string& path);   // throws stream_error
    // A missing file, the usual case of an idle poll, is no error here:
    // is_open() says so, and nothing else may be called then.
    InFile(const std::u16string& path, std::nothrow_t);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // The open succeeded (the file itself is closed once it is read whole).
    bool is_open() const { return opened_; }
    // Not opened because there is no such file: its content is known (none),
    // unlike that of a file the system would not open (held, or refused).
    bool missing() const { return missing_; }
    // A read of the file failed: what was read may be cut short.
    bool failed() const { return failed_; }
    unsigned read(void* buffer, unsigned count);   // the number of bytes read
    // Drops 0xFF and the byte after it at the start of the file; with no
    // mark, the next read starts at byte 0. Does nothing once the end is reached.
    void SkipBOM();
    // Replaces `text` with the units from here to the end or the next zero
    // unit; the zero unit is consumed, so a second >> continues after it.
    InFile& operator>>(std::u16string& text);

private:
    // Reads from the file into [buffer, buffer + size) until it is full or a
    // read comes up short; the bytes read. A short read closes the file,
    // and one that failed sets failed_.
    std::size_t read_file(unsigned char* buffer, std::size_t size);
    void read_head();   // the first two bytes, for SkipBOM
    void read_rest();   // the rest of the file into content_
    // The file is larger than the room content_ gave it: room for the size
    // the system tells and a unit more, so that the next read takes the rest
    // and comes up short; `step` units more when the file has grown past
    // that or its size is not known. A memory too small is replaced by one
    // of exactly that size, not doubled as strings grow: a caller that keeps
    // its texts near their size would give the double back, and the next
    // read would take it again.
    void grow_room(std::size_t step);
    unsigned char byte_at(std::size_t offset) const;

    std::FILE* file_ = nullptr;   // open until it is read to its end
    bool opened_ = false;
    bool missing_ = false;
    bool failed_ = false;

    // The file's bytes. SkipBOM's read of the first bytes keeps them in
    // head_; when they are a mark they stay there, before content_, so that
    // content_ starts on a unit. The rest of the file, the head first when
    // it is no mark, is content_'s first content_bytes_ bytes.
    unsigned char head_[2] = {};
    std::size_t head_size_ = 0;
    std::size_t mark_size_ = 0;   // head_size_ when the head is a mark, else 0
    std::u16string content_;
    std::size_t content_bytes_ = 0;
    bool head_read_ = false;
    bool read_whole_ = false;

    std::size_t position_ = 0;   // in the file's bytes
    bool at_end_ = false;        // a read came up short: the end-of-file indicator
};
