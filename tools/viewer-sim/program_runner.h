// An external Windows program started by a scenario: its command line, its
// merged stdout and stderr read by a thread, its exit code, and a kill.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// The argument quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring quote_argument(const std::wstring& argument);

class RunningProgram {
public:
    // Starts PROGRAM with ARGS in FOLDER; null with the reason in error when it cannot.
    static std::unique_ptr<RunningProgram> start(const std::wstring& program, const std::vector<std::wstring>& args,
                                                 const std::wstring& folder, std::string& error);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool running() const;
    // After it ended: the remaining output is collected (the reader finishes).
    void collect();
    DWORD exit_code() const;
    void kill();
    double seconds() const;   // since the start

    // Complete lines (UTF-8, CR LF or LF removed) not taken before; with
    // everything: also an unfinished last line.
    std::vector<std::string> take_lines(bool everything = false);
    const std::vector<std::string>& output() const { return lines_; }

    std::string name;   // the program's file name, for the trace

private:
    RunningProgram() = default;
    void read_pipe();

    HANDLE process_ = nullptr;
    HANDLE job_ = nullptr;
    HANDLE pipe_ = nullptr;   // read end
    std::thread reader_;
    mutable std::mutex guard_;
    std::string unread_;   // bytes read by the thread, not yet split into lines
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
    ULONGLONG started_ = 0;
    ULONGLONG ended_ = 0;
};

}  // namespace sim
