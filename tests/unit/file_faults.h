// A file table for tests in the way of SQLite's test file system: it counts
// every call of every entry of platform::file_api() (open, read, write,
// error, close alike) and fails the k-th, once or with every call from the
// k-th on. A failed call does what the runtime library's call does when the
// system refuses it:
//   open          null, nothing opened, errno EACCES (as for a file another
//                 program holds), never taken for a missing file
//   read, write   0 bytes, nothing moved; the stream's error is set, so that
//                 `error` reports it from then on
//   error         non-zero: an error is reported
//   close         EOF; the stream is closed all the same (fclose frees it
//                 whatever it returns), what was written stays
//   replace       false, both files as they were (Windows refuses while
//                 another program holds the target open)
//   remove        false, the file stays
// Calls that do not fail go to the native table. It also keeps the streams
// open now and every call on a stream that is not open (closed, or never
// opened by this table), which it does not pass on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace file_faults {

enum class Mode { once, from_then_on };

class FaultyFileTable {
public:
    // Installs itself into platform::file_api(), counting from 0 and failing
    // nothing. One at a time.
    FaultyFileTable();
    ~FaultyFileTable();   // the native table back
    FaultyFileTable(const FaultyFileTable&) = delete;
    FaultyFileTable& operator=(const FaultyFileTable&) = delete;

    // Fails call number `call` (counted from 1 since the table was installed).
    void fail_at(std::size_t call, Mode mode);
    void stop_failing();   // the count goes on

    std::size_t calls() const;
    std::size_t failures() const;
    // One line a call, in order: "3 read GUID.fenwa", a failed one with " FAILED".
    const std::vector<std::string>& log() const;
    // The file names of the streams opened through the table and not closed.
    std::vector<std::string> open_streams() const;
    // One line for each call on a stream that was not open.
    const std::vector<std::string>& misuse() const;
};

}  // namespace file_faults
