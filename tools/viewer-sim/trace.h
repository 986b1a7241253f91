// The simulator's trace: one readable line for every call between the
// simulator and the plug-in, printed and kept for the scenario's checks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace sim {

class Trace {
public:
    // Adds a line at the current nesting depth (shown indented, matched without it).
    void line(const std::string& text);
    // Output that is not a trace line (scenario results, measurements).
    void print(const std::string& text);
    // A trace line that story mode also tells, as story_text.
    void story_line(const std::string& text, const std::string& story_text);

    void set_file(std::FILE* file) { file_ = file; }
    // Quiet: a scenario's lines are printed only when it fails.
    void set_quiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }
    // Story: trace lines are kept for the checks but not printed; only story lines are.
    void set_story(bool story) { story_ = story; }
    bool story() const { return story_; }

    void begin_scenario();
    void end_scenario(bool failed);
    // Quiet mode: prints what is held back (the process is about to end).
    void flush_held();
    void mark() { mark_ = lines_.size(); }
    // Lines since the last mark (or the scenario's start).
    std::vector<std::string> recent() const;

    // Calls into the viewer that have not returned yet. Their complete line is
    // written when they return; if anything is traced before that, a line
    // "during NAME(arguments):" comes first so that the nesting reads in order.
    void open_call(const std::string& header);
    void close_call();

    int depth = 0;
    bool muted = false;   // lines are neither printed nor kept (long measurements)

private:
    struct OpenCall {
        std::string header;
        int depth;
        bool shown;
    };
    void emit(const std::string& text);
    void add(const std::string& text, int at_depth);

    std::vector<OpenCall> open_calls_;
    std::vector<std::string> lines_;
    std::vector<std::string> held_;   // quiet mode: printed when the scenario fails
    std::size_t mark_ = 0;
    std::FILE* file_ = nullptr;
    bool quiet_ = false;
    bool story_ = false;
};

Trace& trace();

// Lines added while one of these lives are shown one step deeper.
struct TraceNesting {
    TraceNesting() { ++trace().depth; }
    ~TraceNesting() { --trace().depth; }
    TraceNesting(const TraceNesting&) = delete;
    TraceNesting& operator=(const TraceNesting&) = delete;
};

}  // namespace sim
