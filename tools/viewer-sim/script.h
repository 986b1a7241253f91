// The scenario language: tokens, arguments, the running context and the
// command table. See README.md for the commands.
#pragma once

#include "tools/viewer-sim/viewer_model.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

class RunningProgram;

struct Token {
    std::string text;      // UTF-8, escapes resolved, variables expanded
    bool quoted = false;   // written in quotes: never a keyword or null
};

// A failed command or expectation: the scenario fails with this message.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Args {
public:
    explicit Args(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
    bool empty() const { return pos_ >= tokens_.size(); }
    const Token& peek() const;
    Token take(const char* what);
    std::string text(const char* what) { return take(what).text; }
    std::u16string text16(const char* what);
    // Consumes the next token when it is this unquoted keyword.
    bool accept(const char* keyword);
    long long integer(const char* what);
    double number(const char* what);
    bool yes_no(const char* what);   // yes/no, on/off, true/false
    // All remaining tokens.
    std::vector<Token> rest();
    // All remaining tokens as a list of words: an unquoted token that a
    // variable filled with several blank-separated words gives each of them.
    std::vector<std::string> words();
    void finish() const;   // fails when tokens are left over

private:
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

struct Options {
    std::u16string plugin;
    std::u16string samples;
    std::u16string models;
    std::u16string temp_root;
    bool keep_temp = false;
    bool quiet = false;
    bool story = false;   // print only echo lines, program output and results
    std::string only;   // run only scenarios whose name matches this glob
};

struct Context {
    Options* options = nullptr;
    std::map<std::string, std::string> variables;   // $NAME, UTF-8
    std::u16string exchange;   // $EXCHANGE
    std::u16string temp;       // $TEMP
    // Script-defined model being filled by object/pset/prop lines.
    std::shared_ptr<Model> defining;
    // Second halves of files written with write-half, by path.
    std::map<std::u16string, std::vector<std::uint8_t>> pending_halves;
    // External programs: the one started in the background, and what the last
    // one that ended printed and returned.
    std::shared_ptr<RunningProgram> background;
    std::vector<std::string> last_output;
    std::optional<unsigned long> last_exit;
};

using CommandFn = void (*)(Context&, Args&);
struct Command {
    const char* name;   // one or two words
    CommandFn run;
};

void add_plugin_commands(std::vector<Command>& table);
void add_file_commands(std::vector<Command>& table);
void add_expect_commands(std::vector<Command>& table);
void add_measure_commands(std::vector<Command>& table);
void add_program_commands(std::vector<Command>& table);
// End of a scenario: a started program not waited for is killed and fails it.
void end_programs(Context& context);

// Splits a line into tokens (quotes, escapes, variables); nullopt with a reason on bad syntax.
std::vector<Token> tokenize(const std::string& line, const std::map<std::string, std::string>& variables);

// Runs script lines inside a viewer function the plug-in called (see
// `viewer inside`). A failure there fails the scenario after the call.
void run_lines_inside_call(const std::vector<std::string>& lines);

// Runs the scenario files; returns the number of failed scenarios.
int run_scripts(const std::vector<std::string>& files, Options& options);

// Paths: absolute Windows paths stay; /unix/paths map to Z:; others are in $EXCHANGE.
std::u16string resolve_path(const Context& context, const std::string& text);
std::u16string windows_path(const std::string& text);

}  // namespace sim
