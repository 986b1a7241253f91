// The built fenwa-peer program, run as a user would run it from a shell.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "temp_folder.h"

using namespace std::string_literals;

namespace {

struct PeerResult {
    // This is the tool's exit status, or -1 when the shell did not exit normally.
    int code;
    std::string out;
    std::string err;
};

// Wraps the text in single quotes for sh. Each quote inside becomes '\'', which closes the
// quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? "'\\''"s : std::string(1, c);
    return out + "'";
}

class PeerTool : public TempFolder {
protected:
    // The tool keeps its last request in the system's temporary folder: here
    // one of the test's own.
    void SetUp() override {
        TempFolder::SetUp();
        // The temporary folder sits beside the test's folder, not inside it, so the tool's stored
        // request never shows up in the exact listings of the folder below.
        temp = folder.string() + "-temp";
        std::filesystem::create_directories(temp);
    }
    void TearDown() override {
        // The temporary folder lies outside the fixture's folder, so it has to be removed here.
        std::filesystem::remove_all(temp);
        TempFolder::TearDown();
    }

    // Runs the tool in `cwd` (default: the temp folder) with FENWA_EXCHANGE
    // unset unless `exchange_env` is given; a tool that hangs is stopped.
    PeerResult peer(const std::vector<std::string>& args, const std::string& exchange_env = {},
             const std::filesystem::path& cwd = {}) const {
        // env -u drops any FENWA_EXCHANGE inherited from the caller, so no test depends on the
        // shell it runs in, and timeout stops a tool that hangs after 120 s.
        std::string command = "cd " + quoted((cwd.empty() ? folder : cwd).string()) + " && " +
                              (exchange_env.empty() ? "env -u FENWA_EXCHANGE"s
                                                    : "env FENWA_EXCHANGE=" + quoted(exchange_env)) +
                              " TMPDIR=" + quoted(temp.string()) + " timeout 120 " + quoted(FENWA_PEER_EXE);
        for (const std::string& arg : args) command += " " + quoted(arg);
        const std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
        // Both streams go to files in the folder, so stdout.txt and stderr.txt exist after every
        // run; this is why the listings expect them.
        const int status = std::system((command + " >" + quoted(out) + " 2>" + quoted(err)).c_str());
        // std::system returns a wait status, and WIFEXITED and WEXITSTATUS take the shell's exit
        // code out of it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes_of("stdout.txt"), bytes_of("stderr.txt")};
    }
    std::string dir() const { return folder.string(); }
    // The tool with --dir naming the temp folder.
    PeerResult in_folder(std::vector<std::string> args) const {
        // --dir is placed before the command, as an option for the tool as a whole.
        args.insert(args.begin(), {"--dir", dir()});
        return peer(args);
    }
    // Runs `watch` in the temp folder with these options while each step
    // alters it, the next one only once the watcher has printed the lines
    // the step is to give rise to; what it printed.
    struct WatchStep {
        std::function<void()> change;
        // The number of output lines to read before the next step runs.
        int lines;
    };
    std::string watch_while(const std::string& options, const std::vector<WatchStep>& steps) const;

    std::filesystem::path temp;
};

struct ErrorCase {
    std::vector<std::string> args;
    int code;
    std::string message;
};

TEST_F(PeerTool, BadInputGivesAMessageAndItsExitCode) {
    const std::string missing = (folder / "missing").string();
    // The exit codes: 64 for wrong usage, 2 for a missing folder or a command this system cannot
    // run, 3 for a file that cannot be read, and 4 for a wait that got no answer.
    const ErrorCase cases[] = {
        {{}, 64, "no command given"},
        {{"frobnicate"}, 64, "unknown command 'frobnicate'"},
        {{"--dir"}, 64, "--dir needs a folder"},
        {{"--dir", dir(), "open"}, 64, "open takes exactly one PATH"},
        {{"--dir", dir(), "open", "a", "b"}, 64, "open takes exactly one PATH"},
        {{"select", "--nope", "G"}, 64, "select: unknown option '--nope'"},
        {{"model", "extra"}, 64, "model: unexpected argument 'extra'"},
        {{"properties", "--bom"}, 64, "properties: unknown option '--bom'"},
        {{"watch", "--count"}, 64, "watch: --count needs a value"},
        {{"--dir", dir(), "watch", "--count", "0"}, 64, "--count needs a whole number above 0"},
        {{"--dir", dir(), "watch", "--interval", "5ms"}, 64, "--interval needs a whole number"},
        {{"--dir", missing, "model"}, 2, "exchange folder not found: " + missing},
        {{"--dir", missing, "open", "x.ifc"}, 2, "exchange folder not found"},
        {{"--dir", missing, "watch"}, 2, "exchange folder not found"},
        {{"poke"}, 2, "poke needs Windows"},
        {{"model"}, 64, "no exchange folder: give --dir DIR or set FENWA_EXCHANGE"},
        {{"--dir", dir(), "select", "a\nb"}, 64, "select: a GUID cannot hold a line break"},
        {{"--dir", dir(), "open", "a\rb"}, 64, "open: a PATH cannot hold a line break"},
        // Not UTF-8 (Latin-1), and a surrogate encoded as if it were a character:
        // written as U+FFFD they would name another file and other objects.
        {{"--dir", dir(), "open", "C:\\Caf\xE9.ifc"}, 64, "open: the PATH is not Unicode text"},
        {{"--dir", dir(), "select", "G1", "G\xED\xA0\x80"}, 64, "select: a GUID is not Unicode text"},
        {{"--dir", dir(), "wait", "--timeout", "0"}, 64, "--timeout needs a number of seconds above 0"},
        {{"--dir", dir(), "wait", "--timeout", "0.2"}, 4, "no answer in Properties.fenwa within 0.2 s"},
        {{"--dir", missing, "status"}, 2, "exchange folder not found"},
        {{"--dir", missing, "select", "G"}, 2, "exchange folder not found: " + missing},
        {{"--dir", missing, "wait"}, 2, "exchange folder not found: " + missing},
        {{"--dir", missing, "properties"}, 2, "exchange folder not found: " + missing},
        {{"--dir", dir(), "model"}, 3, "cannot read " + dir() + "/File.fenwa: no such file"},
        {{"--dir", dir(), "selection"}, 3, "GUID.fenwa: no such file"},
        {{"--dir", dir(), "properties", "--json"}, 3, "Properties.fenwa: no such file"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& arg : c.args) shown += " " + arg;
        const PeerResult run = peer(c.args);
        EXPECT_EQ(run.code, c.code) << shown;
        EXPECT_TRUE(run.err.starts_with("fenwa-peer: ")) << shown << "\n" << run.err;
        // The message only has to appear somewhere in stderr, but stdout must stay empty on every
        // error.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
}

TEST_F(PeerTool, AFolderInPlaceOfAFileExitsWithThreeAndNamesTheFile) {
    const struct {
        const char* file;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"File.fenwa", {"open", "x.ifc"}, "cannot write " + dir() + "/File.fenwa: it is a folder"},
        {"File.fenwa", {"model"}, "cannot read " + dir() + "/File.fenwa: it is a folder"},
        {"GUID.fenwa", {"select", "G"}, "cannot write " + dir() + "/GUID.fenwa: it is a folder"},
        {"GUID.fenwa", {"selection", "--json"}, "cannot read " + dir() + "/GUID.fenwa: it is a folder"},
        {"GUID.fenwa", {"watch"}, "cannot read " + dir() + "/GUID.fenwa: it is a folder"},
        {"Properties.fenwa", {"properties"}, "cannot read " + dir() + "/Properties.fenwa: it is a folder"},
        {"Properties.fenwa", {"wait"}, "cannot read " + dir() + "/Properties.fenwa: it is a folder"},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directory(file(c.file));
        const PeerResult run = in_folder(c.args);
        EXPECT_EQ(run.code, 3) << c.args[0];
        // Here the whole of stderr is checked: exactly one prefixed line.
        EXPECT_EQ(run.err, "fenwa-peer: " + c.message + "\n") << c.args[0];
        std::filesystem::remove(file(c.file));
    }
    // The failed writes left no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the two redirect files remain; the failed writes left nothing behind.
    EXPECT_EQ(names, (std::vector<std::string>{"stderr.txt", "stdout.txt"}));
}

TEST_F(PeerTool, OpenAndSelectWriteExactBytes) {
    // The argument is UTF-8: C3 A9 becomes the single unit E9 00.
    EXPECT_EQ(in_folder({"open", "C:\\M\xC3\xA9.ifc"}).code, 0);
    EXPECT_EQ(bytes_of("File.fenwa"), "C\0:\0\\\0M\0\xE9\0.\0i\0f\0c\0"s);
    EXPECT_EQ(in_folder({"select", "G1", "G2"}).code, 0);
    EXPECT_EQ(bytes_of("GUID.fenwa"), "G\0" "1\0\n\0G\0" "2\0"s);
    EXPECT_EQ(in_folder({"select", "--bom", "--crlf", "G1", "G2"}).code, 0);
    EXPECT_EQ(bytes_of("GUID.fenwa"), "\xFF\xFE" "G\0" "1\0\r\0\n\0G\0" "2\0\r\0\n\0"s);
    // "--" ends the options, so "--odd.ifc" is taken as the path.
    EXPECT_EQ(in_folder({"open", "--bom", "--crlf", "--", "--odd.ifc"}).code, 0);
    EXPECT_EQ(bytes_of("File.fenwa"), "\xFF\xFE-\0-\0o\0d\0d\0.\0i\0f\0c\0\r\0\n\0"s);
    // A select with no GUID writes an empty file.
    EXPECT_EQ(in_folder({"select"}).code, 0);
    EXPECT_EQ(bytes_of("GUID.fenwa"), "");
    // Replaced in one step: no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"File.fenwa", "GUID.fenwa", "stderr.txt", "stdout.txt"}));
}

TEST_F(PeerTool, ReadCommandsPrintWhatThePluginWouldSee) {
    put("File.fenwa", "\xFF\xFE \0C\0:\0\\\0\xE9\0\r\0\n\0"s);
    put("GUID.fenwa", "a\0\r\0\n\0 \0b\0\r\0\n\0"s);
    // The mark, the leading space and the CR LF are gone, and the path is printed as UTF-8.
    EXPECT_EQ(in_folder({"model"}).out, "C:\\\xC3\xA9\n");
    EXPECT_EQ(in_folder({"model", "--json"}).out, "\"C:\\\\\xC3\xA9\"\n");
    // " b" keeps its space, because only the whole list is trimmed.
    EXPECT_EQ(in_folder({"selection"}).out, "a\n b\n");
    EXPECT_EQ(in_folder({"selection", "--json"}).out, "[\"a\", \" b\"]\n");
    put("File.fenwa", " \0\r\0\n\0"s);
    const PeerResult blank = in_folder({"model"});
    // A blank model exits 0 and prints nothing; with --json it prints an empty string.
    EXPECT_EQ(blank.code, 0);
    EXPECT_EQ(blank.out, "");
    EXPECT_EQ(in_folder({"model", "--json"}).out, "\"\"\n");
    put("GUID.fenwa", "\xFF\xFE \0\r\0\n\0"s);
    EXPECT_EQ(in_folder({"selection", "--json"}).out, "[]\n");
    // UTF-8 has no unpaired surrogates: they are printed as U+FFFD.
    put("GUID.fenwa", "A\0\x00\xDC" "B\0\x3D\xD8"s);
    EXPECT_EQ(in_folder({"selection"}).out, "A\xEF\xBF\xBD" "B\xEF\xBF\xBD\n");
}

TEST_F(PeerTool, PropertiesArePrintedDecodedOrAsJson) {
    // Name = Wall "01"; Note = a\b LF c (escaped a\\b\nc); Tab = TAB x U+0001 é; Other =
    put("Properties.fenwa",
        "N\0a\0m\0e\0 \0=\0 \0W\0\"\0" "0\0" "1\0\"\0\n\0"
        "N\0o\0t\0e\0 \0=\0 \0a\0\\\0\\\0b\0\\\0n\0c\0\n\0"
        "T\0a\0b\0 \0=\0 \0\t\0x\0\x01\0\xE9\0\n\0"
        "O\0 \0=\0 \0"s);
    const PeerResult plain = in_folder({"properties"});
    EXPECT_EQ(plain.code, 0);
    // Plain output prints each decoded value as it is, LF, tab and U+0001 included.
    EXPECT_EQ(plain.out, "Name = W\"01\"\nNote = a\\b\nc\nTab = \tx\x01\xC3\xA9\nO = \n");
    const PeerResult json = in_folder({"properties", "--json"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out,
              "[\n"
              "  {\"name\": \"Name\", \"value\": \"W\\\"01\\\"\"},\n"
              "  {\"name\": \"Note\", \"value\": \"a\\\\b\\nc\"},\n"
              "  {\"name\": \"Tab\", \"value\": \"\\tx\\u0001\xC3\xA9\"},\n"
              "  {\"name\": \"O\", \"value\": \"\"}\n"
              "]\n");
    // An empty file holds no properties, which prints as an empty array.
    put("Properties.fenwa", "");
    EXPECT_EQ(in_folder({"properties", "--json"}).out, "[]\n");
}

TEST_F(PeerTool, FolderComesFromDirThenEnvironmentAndIsNeverGuessed) {
    put("File.fenwa", "x\0"s);
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    // With no --dir, FENWA_EXCHANGE names the folder, whatever the current one is.
    EXPECT_EQ(peer({"model"}, dir(), elsewhere).out, "x\n");
    // --dir wins over the environment; elsewhere has no File.fenwa, so the exit code is 3.
    EXPECT_EQ(peer({"--dir", elsewhere.string(), "model"}, dir()).code, 3);
    // "." is taken relative to the tool's current folder.
    EXPECT_EQ(peer({"--dir", ".", "model"}, {}, folder).out, "x\n");
    // Neither: refused, and nothing is written into the current folder.
    const PeerResult refused = peer({"select", "G1"}, {}, elsewhere);
    EXPECT_EQ(refused.code, 64);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "GUID.fenwa"));
}

TEST_F(PeerTool, HelpListsTheCommandsAndVersionTellsTheProjectsVersion) {
    const PeerResult help = peer({"help"});
    EXPECT_EQ(help.code, 0);
    for (const char* word : {"open", "select", "poke", "wait", "selection", "model", "properties", "watch",
                             "status", "--json", "64"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // The expected version comes from the VERSION file in the source tree.
    std::ifstream version_file(FENWA_SOURCE_DIR "/VERSION");
    std::string version;
    std::getline(version_file, version);
    const PeerResult shown = peer({"--version"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.out, "fenwa-peer " + version + "\n");
}

TEST_F(PeerTool, StatusTellsEachFileAndItsAge) {
    put("GUID.fenwa", "a\0b\0"s);
    const PeerResult shown = in_folder({"status"});
    EXPECT_EQ(shown.code, 0);
    EXPECT_NE(shown.out.find("folder: " + dir() + "\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("File.fenwa: missing\n"), std::string::npos) << shown.out;
    // "a\0b\0" is 4 bytes.
    EXPECT_NE(shown.out.find("GUID.fenwa: 4 bytes, written "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Properties.fenwa: missing\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("plug-in window: not looked for (Windows only)\n"), std::string::npos) << shown.out;
}

TEST_F(PeerTool, WaitReturnsOnceTheAnswerIsThereAndNothingIsRemoved) {
    put("GUID.fenwa", "G\0" "1\0"s);
    put("Properties.fenwa", "A\0"s);
    // A new list: the last answer stays until the plug-in writes the new one.
    EXPECT_EQ(in_folder({"select", "G2"}).code, 0);
    EXPECT_EQ(bytes_of("Properties.fenwa"), "A\0"s);
    // No answer has been written yet, so after 0.2 s the tool exits 4 with a hint.
    const PeerResult early = in_folder({"wait", "--timeout", "0.2"});
    EXPECT_EQ(early.code, 4);
    EXPECT_NE(early.err.find("is the exchange switched on in the viewer?"), std::string::npos) << early.err;
    put("Properties.fenwa", "N\0 \0=\0 \0v\0"s);   // the plug-in's answer
    const PeerResult answered = in_folder({"wait", "--timeout", "20"});
    EXPECT_EQ(answered.code, 0) << answered.err;
    // The same list again: the plug-in ignores it, wait times out and says why.
    EXPECT_EQ(in_folder({"select", "G2"}).code, 0);
    const PeerResult ignored = in_folder({"wait", "--timeout", "0.2"});
    EXPECT_EQ(ignored.code, 4);
    EXPECT_NE(ignored.err.find("the last select asked for nothing new"), std::string::npos) << ignored.err;
    EXPECT_EQ(bytes_of("Properties.fenwa"), "N\0 \0=\0 \0v\0"s);
    // A model with nothing to select in it: no answer either.
    put("GUID.fenwa", ""s);
    EXPECT_EQ(in_folder({"open", "C:\\M.ifc"}).code, 0);
    const PeerResult load = in_folder({"wait", "--timeout", "0.2"});
    EXPECT_EQ(load.code, 4);
    EXPECT_NE(load.err.find("select an object of the model after it"), std::string::npos) << load.err;
    EXPECT_EQ(bytes_of("Properties.fenwa"), "N\0 \0=\0 \0v\0"s);
}

TEST_F(PeerTool, WaitSeesAnAnswerThatCameBeforeItStarted) {
    put("Properties.fenwa", "A\0"s);
    EXPECT_EQ(in_folder({"select", "G1"}).code, 0);
    // After poke the plug-in may answer before wait has started.
    put("Properties.fenwa", "B\0"s);
    EXPECT_EQ(in_folder({"wait", "--timeout", "20"}).code, 0);
    // Each folder has its own last request.
    const std::filesystem::path other = folder / "other";
    std::filesystem::create_directory(other);
    // The other folder has no stored request, so the wait times out with its own hint.
    const PeerResult elsewhere = peer({"--dir", other.string(), "wait", "--timeout", "0.2"});
    EXPECT_EQ(elsewhere.code, 4);
    EXPECT_NE(elsewhere.err.find("no open or select was made for this folder"), std::string::npos) << elsewhere.err;
}

// Replaces a file in one step, so that the watcher never sees it half written.
void replace_file(const std::filesystem::path& path, const std::string& bytes) {
    // The content is written beside the file and then renamed over it, so the watcher sees either
    // the old file or the whole new one.
    const std::filesystem::path part = path.string() + ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    std::filesystem::rename(part, path);
}

std::string PeerTool::watch_while(const std::string& options, const std::vector<WatchStep>& steps) const {
    const std::string err = (folder / "watch-stderr.txt").string();
    // stderr goes to a file, so the "watching" line can be looked for while stdout is read through
    // the pipe.
    const std::string command = "timeout 60 " + quoted(FENWA_PEER_EXE) + " --dir " + quoted(dir()) +
                                " watch --interval 5 " + options + " 2>" + quoted(err);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    // Change nothing before the watcher has taken its first look.
    for (int i = 0; i < 6000; ++i) {
        std::ifstream in(err);
        std::string line;
        if (std::getline(in, line) && line.find("watching") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string out;
    char line[4096];
    for (const WatchStep& step : steps) {
        step.change();
        // Each step's lines are read before the next step runs, so the changes are seen one at a
        // time; the loop ends early at the end of the output.
        for (int i = 0; i < step.lines && std::fgets(line, sizeof line, pipe) != nullptr; ++i) out += line;
    }
    while (std::fgets(line, sizeof line, pipe) != nullptr) out += line;
    const int status = pclose(pipe);
    // An abnormal or nonzero status is appended so that the comparison below fails and shows it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "(exit status " + std::to_string(status) + ")";
    return out;
}

TEST_F(PeerTool, WatchPrintsEachChangeOfDecodedContentUntilTheCount) {
    put("Properties.fenwa", "A\0 \0=\0 \0" "1\0"s);
    put("GUID.fenwa", "a\0\n\0b\0"s);
    const std::string out = watch_while("--count 4", {
        {[&] {
             // the same list in another form, then a change the watcher looks at
             // before GUID.fenwa in the same round: no line for the list
             replace_file(file("GUID.fenwa"), "\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0"s);
             // The GUID rewrite only adds a mark and CR LF, so its decoded list is the same and
             // gets no line; only File.fenwa's heading and path are printed.
             replace_file(file("File.fenwa"), "C\0:\0\\\0x\0"s);
         }, 2},
        {[&] { replace_file(file("GUID.fenwa"), "a\0"s); }, 2},
        {[&] { replace_file(file("Properties.fenwa"), "N\0 \0=\0 \0x\0\\\0n\0y\0\n\0M\0 \0=\0 \0z\0"s); }, 4},
        {[&] { std::filesystem::remove(file("Properties.fenwa")); }, 1},
    });
    // Four changes reach --count 4. The escaped LF in N's value continues on a line indented four
    // spaces, so the properties change takes 4 lines.
    EXPECT_EQ(out,
              "File.fenwa changed:\n  C:\\x\n"
              "GUID.fenwa changed:\n  a\n"
              "Properties.fenwa changed:\n  N = x\n    y\n  M = z\n"
              "Properties.fenwa removed\n");
}

TEST_F(PeerTool, WatchPrintsOneJsonObjectALine) {
    const std::string out = watch_while("--count 3 --json", {
        {[&] { replace_file(file("GUID.fenwa"), "a\0\n\0\"\0"s); }, 1},
        {[&] { replace_file(file("Properties.fenwa"), "N\0 \0=\0 \0x\0\\\0n\0y\0"s); }, 1},
        {[&] { std::filesystem::remove(file("GUID.fenwa")); }, 1},
    });
    // One line per change: the GUID's quote is escaped, the escaped LF becomes \n, and a removed
    // file has the value null.
    EXPECT_EQ(out,
              "{\"file\": \"GUID.fenwa\", \"value\": [\"a\", \"\\\"\"]}\n"
              "{\"file\": \"Properties.fenwa\", \"value\": [{\"name\": \"N\", \"value\": \"x\\ny\"}]}\n"
              "{\"file\": \"GUID.fenwa\", \"value\": null}\n");
}

}  // namespace
