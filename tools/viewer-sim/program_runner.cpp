/*
 * Starts an external program with its output captured and its lifetime tied to the simulator.
 * RunningProgram::start creates a pipe shared by stdout and stderr, launches the program suspended
 * and puts it into a kill-on-close job. It then starts a reader thread that appends pipe output to
 * a buffer under a mutex, and only after that resumes the program. take_lines splits that buffer
 * into lines on the caller's thread and hands out each line once. collect waits for the end and
 * joins the reader, and the destructor kills a program still running, collects it and closes the
 * handles.
 */
#include "tools/viewer-sim/program_runner.h"

#include "tools/viewer-sim/text.h"

namespace sim {

std::wstring quote_argument(const std::wstring& argument)
{
    // An argument without blanks, tabs, newlines or quotes passes as it is. An empty argument is
    // quoted so that it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // Backslashes are literal unless they come before a quote (or the closing quote):
    // then each is doubled, and a quote of the text gets one more.
    std::wstring out = L"\"";
    // Each pass copies one run of backslashes and the character after it. The loop ends when a run
    // reaches the end of the text.
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            // Backslashes before a quote are doubled, and one more escapes the quote: a"b becomes
            // "a\"b", and a\"b becomes "a\\\"b".
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        out += argument[i];
    }
    return out + L"\"";
}

namespace {

std::string system_message(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the system has no text for the code, the numeric code is used instead.
    std::string message = text ? wide_to_utf8(text) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System messages end with a line break. It is trimmed here so the message fits on one line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

// A job that ends the program (and what it starts) when the simulator ends, even by a crash.
HANDLE make_kill_on_close_job()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

}  // namespace

std::unique_ptr<RunningProgram> RunningProgram::start(const std::wstring& program, const std::vector<std::wstring>& args,
                                                      const std::wstring& folder, std::string& error)
{
    std::unique_ptr<RunningProgram> p(new RunningProgram);
    p->name = wide_to_utf8(program.substr(program.find_last_of(L"\\/") + 1));

    // Handles created with these attributes can be inherited, which the child needs for the write
    // end and NUL.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&p->pipe_, &write_end, &inheritable, 0)) {
        error = "cannot make a pipe: " + system_message(GetLastError());
        return nullptr;
    }
    // Only the write end goes to the child, and the read end stays with the simulator.
    SetHandleInformation(p->pipe_, HANDLE_FLAG_INHERIT, 0);
    // The program's standard input reads from NUL.
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr);

    // argv[0] takes no escapes: a path holds no quotes, so quoting it whole is enough.
    std::wstring command_line = program.find_first_of(L" \t") == std::wstring::npos ? program : L"\"" + program + L"\"";
    for (const std::wstring& arg : args)
        command_line += L" " + quote_argument(arg);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION info{};
    // The program starts suspended so it is in the job before it can run or start programs of its
    // own. Inheritance TRUE passes on the pipe and NUL handles. An empty folder keeps the
    // simulator's current folder.
    BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    // The error is saved at once because the CloseHandle calls below may overwrite the last error.
    DWORD start_error = GetLastError();
    // Only the program holds the write end now: the pipe breaks when it ends.
    CloseHandle(write_end);
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!started) {
        error = "cannot start " + wide_to_utf8(program) + ": " + system_message(start_error);
        return nullptr;
    }
    // If the job cannot be made or assigned, the program runs without one, and kill and collect
    // deal with the process alone.
    p->job_ = make_kill_on_close_job();
    if (p->job_ && !AssignProcessToJobObject(p->job_, info.hProcess)) {
        CloseHandle(p->job_);
        p->job_ = nullptr;
    }
    p->process_ = info.hProcess;
    p->started_ = GetTickCount64();
    // The reader starts before ResumeThread. It holds a raw pointer, which stays valid because the
    // destructor joins the thread through collect before the object goes away.
    p->reader_ = std::thread([raw = p.get()] { raw->read_pipe(); });
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    return p;
}

// The program is ended first so that collect can wait for it and join the reader. The handles are
// closed only after the reader thread has stopped using the pipe.
RunningProgram::~RunningProgram()
{
    if (running())
        kill();
    collect();
    if (process_)
        CloseHandle(process_);
    if (job_)
        CloseHandle(job_);
    if (pipe_)
        CloseHandle(pipe_);
}

void RunningProgram::read_pipe()
{
    char buffer[4096];
    DWORD got = 0;
    // The loop stops when ReadFile fails, which happens once every write end is closed, or when it
    // returns 0 bytes.
    while (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::lock_guard<std::mutex> lock(guard_);
        unread_.append(buffer, got);
    }
}

bool RunningProgram::running() const
{
    return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void RunningProgram::collect()
{
    // After a join, joinable is false, so a second call returns at once.
    if (!reader_.joinable())
        return;
    WaitForSingleObject(process_, INFINITE);
    // Only the first end time is kept, so seconds() stops counting once the program has ended.
    if (!ended_)
        ended_ = GetTickCount64();
    // Whatever the program started and left behind would hold the pipe open.
    if (job_)
        TerminateJobObject(job_, 1);
    // The job is ended first, so no process is left holding the write end. ReadFile in read_pipe
    // then fails and the thread returns.
    reader_.join();
}

DWORD RunningProgram::exit_code() const
{
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

void RunningProgram::kill()
{
    if (job_)
        TerminateJobObject(job_, 1);
    TerminateProcess(process_, 1);
    // Waits at most 5000 ms for the process to end.
    WaitForSingleObject(process_, 5000);
}

double RunningProgram::seconds() const
{
    // ended_ stays 0 until collect has run, so before that the time counts up to now. Tick counts
    // are in milliseconds: 2500 ticks give 2.5.
    return static_cast<double>((ended_ ? ended_ : GetTickCount64()) - started_) / 1000.0;
}

std::vector<std::string> RunningProgram::take_lines(bool everything)
{
    {
        std::lock_guard<std::mutex> lock(guard_);
        std::size_t end;
        // Only complete lines move to lines_. A partial line stays in unread_ until its line end
        // arrives or everything is asked for.
        while ((end = unread_.find('\n')) != std::string::npos) {
            std::string line = unread_.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back(std::move(line));
            unread_.erase(0, end + 1);
        }
        // With everything set, the last unterminated piece also becomes a line, for the end of the
        // output.
        if (everything && !unread_.empty()) {
            if (unread_.back() == '\r')
                unread_.pop_back();
            lines_.push_back(std::move(unread_));
            unread_.clear();
        }
    }
    // lines_ keeps every line, and taken_ counts those already returned, so each call yields only
    // new ones. Only the caller's thread touches lines_ and taken_, so they are read outside the
    // lock.
    std::vector<std::string> fresh(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
    taken_ = lines_.size();
    return fresh;
}

}  // namespace sim
