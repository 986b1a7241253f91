// Reading and writing the exchange files in a real folder through the library.
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "fenwa_exchange.h"
#include "temp_folder.h"

namespace fx = fenwa_exchange;
using namespace std::string_literals;

namespace {

using ExchangeFiles = TempFolder;

// GUID.fenwa starts out 200 bytes long, so if a write only overwrote the start of the file, 'x'
// bytes would be left after the new content. With default options, the two GUIDs give 6 bytes: the
// unit A, the LF unit, then the unit B, with no line break at the end.
TEST_F(ExchangeFiles, WritesReplaceTheWholeFile) {
    put("GUID.fenwa", std::string(200, 'x'));
    ASSERT_TRUE(fx::write_selection(folder, {u"A", u"B"}));
    EXPECT_EQ(bytes_of("GUID.fenwa"), "A\0\n\0B\0"s);   // binary: no newline translation
    // With both options the FF FE mark comes first and each line ends in CR LF. The 8 units of the
    // path therefore take 2 + 16 + 4 = 22 bytes.
    ASSERT_TRUE(fx::write_model_path(folder, u"C:\\M.ifc", {.byte_order_mark = true, .crlf = true}));
    EXPECT_EQ(bytes_of("File.fenwa"), "\xFF\xFE" "C\0:\0\\\0M\0.\0i\0f\0c\0\r\0\n\0"s);
}

// Each reader decodes the file and then normalises it for that file: here the space before the
// path and the CR LF after it are trimmed away.
TEST_F(ExchangeFiles, ReadsBackWhatTheApplicationWrote) {
    put("File.fenwa", "\xFF\xFE" " \0C\0:\0\\\0x\0\r\0\n\0"s);
    EXPECT_EQ(fx::read_model_path(folder), u"C:\\x");
    // CR is dropped, and the list stops at the zero unit, so c is never read.
    put("GUID.fenwa", "a\0\r\0\n\0b\0\0\0c\0"s);   // the zero unit ends the list after b
    EXPECT_EQ(fx::read_selection(folder), (std::vector<std::u16string>{u"a", u"b"}));
    // The " = " splits name from value, and the value's doubled backslash is unescaped to a single
    // one.
    put("Properties.fenwa", "\xFF\xFE" "A\0 \0=\0 \0\\\0\\\0"s);
    EXPECT_EQ(fx::read_properties(folder), (std::vector<fx::Property>{{u"A", u"\\"}}));
}

// The fixture's folder exists but holds none of the three files; each reader returns nullopt here
// instead of throwing, unlike the missing-folder case below.
TEST_F(ExchangeFiles, MissingFilesReadAsNothing) {
    EXPECT_EQ(fx::read_model_path(folder), std::nullopt);
    EXPECT_EQ(fx::read_selection(folder), std::nullopt);
    EXPECT_EQ(fx::read_properties(folder), std::nullopt);
}

// Runs `step`, which must throw an ExchangeError of `kind` whose message is `message`.
void expect_exchange_error(const std::function<void()>& step, fx::ExchangeError::Kind kind,
                           const std::string& message, const std::filesystem::path& path) {
    // If `step` returns normally, the failure is recorded and nothing else is checked. An
    // exception of any other type is not caught here and reaches the test framework.
    try {
        step();
        ADD_FAILURE() << "no ExchangeError: " << message;
    } catch (const fx::ExchangeError& error) {
        // The message is attached so that a wrong kind still shows what the error said.
        EXPECT_EQ(error.kind(), kind) << error.what();
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.path(), path);
    }
}

// Every reader, every writer and wait_for_answer report the same folder_not_found error, naming
// the folder itself rather than a file inside it.
TEST_F(ExchangeFiles, AMissingFolderIsAnErrorThatNamesIt) {
    const std::filesystem::path missing = folder / "missing";
    const std::string message = "exchange folder not found: " + missing.string();
    const std::function<void()> steps[] = {
        [&] { fx::read_model_path(missing); },
        [&] { fx::read_selection(missing); },
        [&] { fx::read_properties(missing); },
        [&] { fx::write_model_path(missing, u"x"); },
        [&] { fx::write_selection(missing, {u"x"}); },
        [&] { fx::wait_for_answer(missing, std::chrono::milliseconds(1)); },
    };
    for (const auto& step : steps) expect_exchange_error(step, fx::ExchangeError::Kind::folder_not_found, message, missing);
    // None of the failed writes created the folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ExchangeFiles, AFolderInPlaceOfAFileIsAnErrorThatNamesTheFile) {
    using Kind = fx::ExchangeError::Kind;
    // Only one name is a directory at a time; it is removed at the end of each round so the next
    // name starts from an empty folder.
    for (const char* name : {"File.fenwa", "GUID.fenwa", "Properties.fenwa"}) {
        std::filesystem::create_directory(file(name));
        const std::string path = file(name).string();
        if (name == std::string("File.fenwa")) {
            expect_exchange_error([&] { fx::read_model_path(folder); }, Kind::cannot_read,
                                  "cannot read " + path + ": it is a folder", file(name));
            expect_exchange_error([&] { fx::write_model_path(folder, u"C:\\M.ifc"); }, Kind::cannot_write,
                                  "cannot write " + path + ": it is a folder", file(name));
        } else if (name == std::string("GUID.fenwa")) {
            expect_exchange_error([&] { fx::read_selection(folder); }, Kind::cannot_read,
                                  "cannot read " + path + ": it is a folder", file(name));
            expect_exchange_error([&] { fx::write_selection(folder, {u"G"}); }, Kind::cannot_write,
                                  "cannot write " + path + ": it is a folder", file(name));
        } else {
            expect_exchange_error([&] { fx::read_properties(folder); }, Kind::cannot_read,
                                  "cannot read " + path + ": it is a folder", file(name));
            // wait_for_answer reads Properties.fenwa, so a directory there gives it the same
            // cannot_read error as read_properties.
            expect_exchange_error([&] { fx::wait_for_answer(folder, std::chrono::milliseconds(1)); },
                                  Kind::cannot_read, "cannot read " + path + ": it is a folder", file(name));
        }
        // The directory is empty, so a plain remove deletes it, and the final emptiness check can
        // hold.
        std::filesystem::remove(file(name));
    }
    // No temporary file was left behind by the failed writes.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// guids_in_place is the GUID.fenwa content before the write, with nullopt meaning no file;
// answer_due is what write_selection is expected to report.
struct RequestCase {
    const char* what;
    std::optional<std::string> guids_in_place;
    std::vector<std::u16string> guids;
    bool answer_due;
};

TEST_F(ExchangeFiles, ASelectionIsDueAnAnswerOnlyWhenThePluginWillActAndRemovesNothing) {
    // answer_due comes from comparing the new list with the decoded, normalised list already in
    // place. "A\0\n\0B\0" reads as A, B: writing B, A differs by order and is due, while writing
    // A, B is not. A mark, CR LF and a leading blank line still read as A, B. An empty list, or
    // one whose only GUID is blank, selects nothing and is never due.
    const RequestCase cases[] = {
        {"no file yet", std::nullopt, {u"A"}, true},
        {"another order is another list", "A\0\n\0B\0"s, {u"B", u"A"}, true},
        {"the same list: nothing to do", "A\0\n\0B\0"s, {u"A", u"B"}, false},
        {"the same once normalised", "\xFF\xFE\r\0\n\0A\0\r\0\n\0B\0\r\0\n\0"s, {u"A", u"B"}, false},
        {"an empty list selects nothing", "A\0"s, {}, false},
        {"a blank list is empty", "A\0"s, {u" "}, false},
    };
    for (const auto& c : cases) {
        // The file is removed first so that each case starts from its own content, including no
        // file at all.
        std::filesystem::remove(file("GUID.fenwa"));
        if (c.guids_in_place) put("GUID.fenwa", *c.guids_in_place);
        // Properties.fenwa is reset in every case so that the check below shows write_selection
        // leaves it untouched.
        put("Properties.fenwa", "o\0l\0d\0"s);
        const fx::Request request = fx::write_selection(folder, c.guids);
        // written is true even where answer_due is false: the file is written either way.
        EXPECT_TRUE(request.written) << c.what;
        EXPECT_EQ(request.answer_due, c.answer_due) << c.what;
        // The last answer stays, whatever the plug-in will make of the request.
        EXPECT_EQ(bytes_of("Properties.fenwa"), "o\0l\0d\0"s) << c.what;
    }
}

TEST_F(ExchangeFiles, AModelIsDueAnAnswerOnlyWhenObjectsAreToBeSelectedInIt) {
    put("File.fenwa", "a\0"s);
    put("GUID.fenwa", "G\0"s);
    // The comparison trims, so " a\t" matches the "a" already in place, and no answer is due.
    EXPECT_FALSE(fx::write_model_path(folder, u" a\t").answer_due);   // the same model
    EXPECT_TRUE(fx::write_model_path(folder, u"b").answer_due);
    // Writing the model neither creates nor removes Properties.fenwa.
    EXPECT_FALSE(std::filesystem::exists(file("Properties.fenwa")));   // nothing made, nothing removed
    put("GUID.fenwa", " \0"s);
    // "c" is a new model, but GUID.fenwa holds only a blank, so nothing would be selected and no
    // answer is due.
    EXPECT_FALSE(fx::write_model_path(folder, u"c").answer_due);      // nothing to select
}

TEST_F(ExchangeFiles, TextsThatAreNotOneLineAreRefusedAndNotWritten) {
    EXPECT_THROW(fx::write_selection(folder, {u"A", u"B\nC"}), std::invalid_argument);
    EXPECT_THROW(fx::write_selection(folder, {u"A\rB"}), std::invalid_argument);
    // The explicit length of 3 keeps the zero unit in the string; a literal on its own would end
    // at it.
    EXPECT_THROW(fx::write_model_path(folder, std::u16string(u"a\0b", 3)), std::invalid_argument);
    // The refusal comes before anything reaches the disk, so neither file exists.
    EXPECT_FALSE(std::filesystem::exists(file("GUID.fenwa")));
    EXPECT_FALSE(std::filesystem::exists(file("File.fenwa")));
}

TEST_F(ExchangeFiles, AReaderNeverSeesAFileHalfReplaced) {
    // 3000 GUIDs of 22 units joined by LF make 137 998 bytes, and 2000 make 91 998. Files this
    // large make a half-written state likely to be caught if write_bytes wrote in place.
    const std::vector<std::u16string> first(3000, u"0Kk7FTOJr3ye0dqfNNr2Av"), second(2000, u"1hOSvn6df7F8_7GcBWlR72");
    const std::string contents[] = {fx::encode_lines(first), fx::encode_lines(second)};
    fx::write_bytes(file("GUID.fenwa"), contents[0]);
    // The writer goes on until the reader has looked many times.
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::thread writer([&] {
        // The writer alternates the two contents at least 100 times and goes on until the reader
        // has made 200 reads, so the check does not depend on which thread runs faster.
        for (int i = 0; i < 100 || reads < 200; ++i) fx::write_bytes(file("GUID.fenwa"), contents[i % 2]);
        done = true;
    });
    int torn = 0;
    while (!done) {
        const std::string seen = bytes_of("GUID.fenwa");
        // The bool adds 1 for each read that matches neither content.
        torn += seen != contents[0] && seen != contents[1];
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// The plug-in writing a file in place, one step at each pause of a settled
// read: what the read hands over, and after how many pauses. No step runs
// between the two reads of a pause but the writer's, so nothing here hangs on
// the machine's speed.
struct SettleCase {
    const char* what;
    std::optional<std::string> at_start;                 // nothing: no file
    // Step i runs at pause i; once the steps run out, pauses are still counted but nothing more
    // changes.
    std::vector<std::function<void(const std::filesystem::path&)>> steps;   // one per pause
    // These are the bytes the read returns, with nullopt meaning it found no file.
    std::optional<std::string> handed_over;
    int pauses;
};

TEST_F(ExchangeFiles, AReadHandsOverAFileOnlyOnceTheWriterHasFinishedIt) {
    const std::string whole = fx::encode_lines({u"Name = Wall 01", u"Note = a long value"});
    // The step rewrites in place through ofstream, not through write_bytes, so the read can meet
    // the empty or shortened states.
    const auto write = [](std::string bytes) {
        return [bytes](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << bytes; };
    };
    // Moves the file time forward by one second without changing a byte.
    const auto touch = [](const std::filesystem::path& path) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    };
    const auto remove = [](const std::filesystem::path& path) { std::filesystem::remove(path); };
    // "Caught emptied, then filled": the first pause writes whole, and the second finds it
    // unchanged, so 2 pauses. "Finished already" needs a single pause that shows no change. Touch
    // alters only the time, yet it still costs one more pause, so a changed time counts as a
    // change. An empty file that stays empty is handed over as "".
    const SettleCase cases[] = {
        {"caught emptied, then filled", "", {write(whole)}, whole, 2},
        {"caught cut short at a whole unit, then filled", whole.substr(0, 14), {write(whole)}, whole, 2},
        {"created empty before the properties were asked for, then filled", std::nullopt,
         {write(""), write(whole)}, whole, 3},
        {"filled twice in a row", "", {write(whole.substr(0, 10)), write(whole)}, whole, 3},
        {"finished already", whole, {}, whole, 1},
        {"written again with the same bytes", whole, {touch}, whole, 2},
        {"never there", std::nullopt, {}, std::nullopt, 1},
        {"removed", whole, {remove}, std::nullopt, 2},
        {"an empty file that stays empty (an object without properties)", "", {}, "", 1},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = file("Properties.fenwa");
        std::filesystem::remove(path);
        if (c.at_start) put("Properties.fenwa", *c.at_start);
        int pauses = 0;
        // A one-hour limit is never reached in these cases. The callback runs in place of each
        // pause, so the test takes no real time.
        const auto read = fx::detail::read_settled_with(path, std::chrono::hours(1), [&] {
            if (pauses < static_cast<int>(c.steps.size())) c.steps[static_cast<std::size_t>(pauses)](path);
            ++pauses;
        });
        // An empty outer optional would mean the read gave up; the inner one holds the file or its
        // absence.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.handed_over);
        EXPECT_EQ(pauses, c.pauses);
    }
}

TEST_F(ExchangeFiles, AFileThatKeepsChangingIsNotHandedOver) {
    int pauses = 0;
    put("GUID.fenwa", "");
    // Each pause writes a longer file (2 bytes, then 4, …), so the content never repeats. With a
    // zero limit the read gives up after the first pause and returns no value.
    const auto read = fx::detail::read_settled_with(file("GUID.fenwa"), std::chrono::milliseconds(0), [&] {
        put("GUID.fenwa", std::string(2 * static_cast<std::size_t>(++pauses), 'x'));
    });
    EXPECT_FALSE(read.has_value());
    EXPECT_EQ(pauses, 1);
}

// What the plug-in does after a request, and whether wait_for_answer takes it
// for the answer. File times are set by hand: a file system may keep them
// coarsely (2 s on FAT), and the plug-in may write the same bytes again.
struct AnswerCase {
    const char* what;
    // When this is nullptr, the plug-in writes nothing.
    const char* name;        // the file the plug-in writes; none: it ignores the request
    std::string bytes;
    bool same_time;          // written with the file's old time
    bool answered;
};

TEST_F(ExchangeFiles, TheAnswerIsToldByContentOrTimeOfEitherFile) {
    using namespace std::chrono_literals;
    const AnswerCase cases[] = {
        {"nothing written: a request the plug-in ignores", nullptr, "", false, false},
        {"other properties", "Properties.fenwa", "B\0"s, false, true},
        {"other properties at the same file time", "Properties.fenwa", "B\0"s, true, true},
        {"the same properties written again", "Properties.fenwa", "A\0"s, false, true},
        {"an empty file, being filled", "Properties.fenwa", "", true, true},
        {"the list echoed, the same bytes", "GUID.fenwa", "G\0" "2\0"s, false, true},
        {"the user's list", "GUID.fenwa", "G\0" "3\0\n\0G\0" "1\0"s, true, true},
        {"the same bytes at the same time: cannot be told", "Properties.fenwa", "A\0"s, true, false},
    };
    for (const AnswerCase& c : cases) {
        // Every case starts from the list G1 and the answer A, then requests G2, so an answer is
        // due.
        put("GUID.fenwa", "G\0" "1\0"s);
        put("Properties.fenwa", "A\0"s);
        const fx::Request request = fx::write_selection(folder, {u"G2"});
        ASSERT_TRUE(request.answer_due) << c.what;
        if (c.name != nullptr) {   // the plug-in writes
            // The old time is kept so that same_time can put it back, leaving only the content to
            // tell of the write. The other cases set a time 2 s later, which a coarse file system
            // still records as different.
            const auto written = std::filesystem::last_write_time(file(c.name));
            put(c.name, c.bytes);
            std::filesystem::last_write_time(file(c.name), c.same_time ? written : written + 2s);
        }
        // Answered cases get 60 s so that slow machines still pass; unanswered ones give up after
        // 300 ms. The last argument is the settle time. "The same properties written again" is
        // told by its later time alone.
        EXPECT_EQ(fx::wait_for_answer(folder, request, c.answered ? 60s : 300ms, 50ms), c.answered) << c.what;
        // The same through the request this process made last.
        EXPECT_EQ(fx::wait_for_answer(folder, c.answered ? 60s : 300ms, 50ms), c.answered) << c.what;
    }
}

TEST_F(ExchangeFiles, AnIgnoredRequestTimesOutAndDestroysNothing) {
    using namespace std::chrono_literals;
    put("GUID.fenwa", "G\0" "1\0"s);
    put("Properties.fenwa", "N\0 \0=\0 \0v\0"s);
    // G1 is the list already in place, so no answer is due, and the wait times out.
    const fx::Request again = fx::write_selection(folder, {u"G1"});   // the list it has
    EXPECT_FALSE(again.answer_due);
    EXPECT_FALSE(fx::wait_for_answer(folder, again, 300ms));
    // The model is new and G1 is there to select in it, so an answer is due; the plug-in never
    // writes, so the wait still times out.
    const fx::Request other = fx::write_model_path(folder, u"C:\\open.ifc");   // the model it has open, say
    EXPECT_TRUE(other.answer_due);
    EXPECT_FALSE(fx::wait_for_answer(folder, other, 300ms));
    // Neither the requests nor the timeouts changed or removed the last answer.
    EXPECT_EQ(bytes_of("Properties.fenwa"), "N\0 \0=\0 \0v\0"s);
    EXPECT_EQ(fx::read_properties(folder), (std::vector<fx::Property>{{u"N", u"v"}}));
}

TEST_F(ExchangeFiles, AnAnswerCountsOnlyOnceItHasSettled) {
    using namespace std::chrono_literals;
    put("Properties.fenwa", "A\0"s);
    const fx::Request request = fx::write_selection(folder, {u"G"});
    // The answer lands right after the request.
    put("Properties.fenwa", "N\0 \0=\0 \0v\0"s);
    // Not unchanged for `settle` before the deadline: no answer yet.
    EXPECT_FALSE(fx::wait_for_answer(folder, request, 200ms, 60s));
    EXPECT_TRUE(fx::wait_for_answer(folder, request, 60s, 50ms));
}

TEST_F(ExchangeFiles, WithoutARequestWaitForAnswerWaitsForTheNextWrite) {
    using namespace std::chrono_literals;
    put("Properties.fenwa", "A\0"s);
    // Without a request, a file that merely stays as it is does not count as an answer; only a
    // later write does.
    EXPECT_FALSE(fx::wait_for_answer(folder, 200ms, 50ms));
    // The plug-in answers the user's clicks now and then, until it is seen.
    std::atomic<bool> seen = false;
    std::thread plugin([&] {
        // The digit cycles 0 to 9, so each write differs from the one before it. The thread stops
        // once the wait has returned.
        for (char i = '0'; !seen; i = i == '9' ? '0' : static_cast<char>(i + 1)) {
            std::this_thread::sleep_for(200ms);
            put("Properties.fenwa", "N\0 \0=\0 \0"s + i + '\0');
        }
    });
    EXPECT_TRUE(fx::wait_for_answer(folder, 60s, 50ms));
    seen = true;
    plugin.join();
    // Whichever digit was written last, the file holds exactly one property, named N.
    const auto properties = fx::read_properties(folder);
    ASSERT_TRUE(properties && properties->size() == 1);
    EXPECT_EQ(properties->front().name, u"N");
}

}  // namespace
