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

// Replaces the file at `path` (or creates it) by one that holds `text`: the
// code units as they are, low byte first, no byte-order mark, no terminator.
// The text is written whole into a file beside it, `path` followed by
// ".tmp", which then takes the file's place in one step: a reader finds the
// old text whole or the new one, never an emptied or half-written file.
// True when the file holds the text; false when it is as it was (the file
// beside could not be written, or the system would not put it in place:
// Windows refuses while another program holds the file open without delete
// sharing). Throws nothing (but std::bad_alloc). Every writer of the
// plug-in writes its files this way:
//     if (!write_whole_file(path, text)) ...retry later...
bool write_whole_file(const std::u16string& path, std::u16string_view text);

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
    friend bool write_whole_file(const std::u16string& path, std::u16string_view text);
    void write_bytes(const void* data, std::size_t size);   // throws stream_error when short

    std::FILE* file_;
};

// Opens an existing file and reads code units from it, up to the end of the
// data or the first zero unit.
//
// >> reads the file block after block, each looked at for a zero unit
// before the next is read, and stops at the block that holds one: a huge
// file that ends its text early costs a block, while one of real text is
// read whole (closed once a read comes up short). What was read is served
// from memory. SkipBOM before it reads the first two bytes only; read()
// reads the file whole. The first >> reads the file into the memory of the
// text it is given and hands it back: a text kept from one poll to the
// next takes the file in the same pages every time.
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
    // content_ starts with the head when it is no mark; nothing is read.
    void start_content();
    // The next block of the file into content_: what room is left, or,
    // when it is full, room grown by grow_room(). False at the end.
    bool read_block();
    void read_all();    // the rest of the file into content_
    // Where in content_ the first zero unit at or after unit `from` is,
    // reading on block by block until one comes; npos when the file ends
    // without one.
    std::size_t find_zero(std::size_t from);
    // content_ is full: twice the room, or less where the size the system
    // tells, and a unit more, is less, so that a file whose size is known
    // is read on into exactly its room (the next read takes the rest and
    // comes up short). A memory too small is replaced by one of exactly
    // that size, not doubled as strings grow: a caller that keeps its texts
    // near their size would give the double back, and the next read would
    // take it again.
    void grow_room();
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
    std::size_t scanned_units_ = 0;   // content_'s units known to hold no zero unit
    bool head_read_ = false;
    bool content_started_ = false;

    std::size_t position_ = 0;   // in the file's bytes
    bool at_end_ = false;        // a read came up short: the end-of-file indicator
};
