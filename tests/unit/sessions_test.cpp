// A session of the exchange (switched on or off, over one folder) owns what
// it was doing. The toggle, another viewer taking the folder over and the
// unload end it at once, also inside one of the plug-in's own calls into the
// viewer: its work stops at the next check and writes nothing more, and
// nothing it remembered or owed reaches the next session. A folder chosen
// with the options button ends it once the event in progress is done: that
// event is the old folder's, whole. And the events that arrive inside a call
// are handled in the order they arrived, a bounded number at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bridge_fixture.h"
#include "models_and_opens.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;


class Sessions : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        note_opens();
        fake.models = {{house, model_of(11, u"House")}, {other, model_of(21, u"Other")}};
    }

    void start_on() {
        load_plugin_with_exchange_folder();
        fake.open_model(house);
        click_toggle();
        ASSERT_TRUE(bridge().exchange.active());
    }
    void tick() { platform::headless::deliver_tick(window()); }
    void message_1025() { EXPECT_TRUE(platform::headless::deliver_message(window(), poll_message)); }
    // Runs `inside` once, at the start of the plug-in's first call to `function`.
    void inside_first(const char* function, std::function<void()> inside) {
        fake.message_loop_inside_every_call = [function, inside = std::move(inside), done = false](
                                                  const std::string& call) mutable {
            if (done || call.rfind(std::string(function) + "(", 0) != 0) return;
            done = true;
            inside();
        };
    }
    std::size_t opened(const std::string& entry) const {
        return static_cast<std::size_t>(std::count(opens.begin(), opens.end(), entry));
    }
};

// Switched off inside an apply's select_many, after the user opened another
// model there: the model load is handled as it would have been outside the
// call (published: the exchange was on when it came), and the poll the
// interrupted apply owed goes with the session. It used to run while off,
// find File.fenwa (House) unlike the guard the switch-off emptied and unlike
// the open model, and load House over the user's model.
TEST_F(Sessions, SwitchedOffInsideAnApplyTheUsersModelStaysOpen) {
    start_on();
    put_text("File.fenwa", house);
    tick();   // File.fenwa is the open model: nothing to do
    put_text("GUID.fenwa", g1);
    inside_first("select_many", [&] {
        fake.open_model(other);
        click_toggle();   // off
        EXPECT_FALSE(fake.button(bridge().btn_on_id)->down) << "the user sees the switch at once";
    });
    message_1025();
    fake.message_loop_inside_every_call = nullptr;

    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_EQ(fake.loaded_path, other) << "the old model was loaded over the user's";
    EXPECT_EQ(fake.count("load_ifc"), 0);
    EXPECT_EQ(text_of("File.fenwa"), other) << "opened while on: published";
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(bridge().exchange.model_path(), u"") << "the session's guards went with it";
}

// A switch-off inside one of the plug-in's own calls: the work it
// interrupted writes nothing more, and the list a later message 1025 finds
// is taken as new, since the session that published it has ended.
struct SwitchOffInside {
    const char* call;
    const char* outer;   // "selection", "model", "apply"
};

class SwitchOffInsideACall : public Sessions, public ::testing::WithParamInterface<SwitchOffInside> {};

TEST_P(SwitchOffInsideACall, WritesNothingMore) {
    const SwitchOffInside& c = GetParam();
    start_on();
    put_text("File.fenwa", house);
    put_text("GUID.fenwa", g2);
    tick();   // g2 applied and answered
    ASSERT_EQ(fake.selection, Ids{12});
    std::size_t opens_at_switch = 0;
    inside_first(c.call, [&] {
        click_toggle();
        opens_at_switch = opens.size();
    });
    if (std::strcmp(c.outer, "selection") == 0) fake.user_selects({11});
    else if (std::strcmp(c.outer, "model") == 0) fake.open_model(other);
    else {
        put_text("GUID.fenwa", g3);
        message_1025();
    }
    fake.message_loop_inside_every_call = nullptr;
    ASSERT_GT(opens_at_switch, 0u) << "the outer event never called " << c.call;
    ASSERT_FALSE(bridge().exchange.active());
    for (std::size_t i = opens_at_switch; i < opens.size(); ++i)
        EXPECT_FALSE(opens[i].ends_with(" wb")) << "written after the switch-off: " << opens[i];

    // Off, the external application asks for a list by message 1025: it is
    // applied, whatever the ended session published or remembered.
    put_text("File.fenwa", *fake.loaded_path);
    put_text("GUID.fenwa", g1);
    message_1025();
    EXPECT_EQ(fake.selection, Ids{fake.loaded_path == house ? 11u : 21u});
}

INSTANTIATE_TEST_SUITE_P(Calls, SwitchOffInsideACall,
                         ::testing::Values(SwitchOffInside{"get_selected", "selection"},
                                           SwitchOffInside{"get_object_info2", "selection"},
                                           SwitchOffInside{"get_property_sets", "selection"},
                                           SwitchOffInside{"get_all_objects_id", "model"},
                                           SwitchOffInside{"get_loaded_ifc_path", "model"},
                                           SwitchOffInside{"calculate_object_id", "apply"},
                                           SwitchOffInside{"select_many", "apply"},
                                           SwitchOffInside{"get_properties", "apply"}),
                         [](const auto& info) {
                             return std::string(info.param.outer) + "_" + info.param.call;
                         });

// A folder chosen with the options button inside the apply's select_many
// takes effect once the apply is done: the old folder's request gets its
// answer and its echo in the old folder, the new folder none of them.
TEST_F(Sessions, AFolderChosenInsideAnApplyTakesEffectOnceItIsDone) {
    start_on();
    fake.selection_event_inside_calls = true;   // the viewer reports the apply's selection: its echo
    const std::filesystem::path second = scratch() / "second";
    std::filesystem::create_directories(second);
    platform::headless::answer_folder_dialog(windows_path(second));
    put_text("GUID.fenwa", g1 + u"\r\n" + g2);
    inside_first("select_many", [&] { click_options(); });
    tick();
    fake.message_loop_inside_every_call = nullptr;

    EXPECT_EQ(bridge().exchange_dir, windows_path(second)) << "the user's choice, at once";
    EXPECT_EQ(file_bytes(cfg_file()), little_endian(windows_path(second)));
    EXPECT_EQ(bridge().exchange.folder().path, windows_path(second));
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g1 + u" in House") << "the old folder's answer";
    EXPECT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g2) << "the old folder's echo";
    EXPECT_TRUE(std::filesystem::is_empty(second));
    // The guards stay with the new folder: the same list there is no request.
    BridgeTest::put_file(second / "GUID.fenwa", little_endian(g1 + u"\n" + g2));
    fake.log.clear();
    tick();
    EXPECT_EQ(fake.count("select_many"), 0);
}

// A write that failed in the old folder (the external application held
// GUID.fenwa) belongs to that folder: the new folder never receives it.
TEST_F(Sessions, AWriteThatFailedInTheOldFolderIsNotMadeInTheNewOne) {
    start_on();
    refuse_writes_to("GUID.fenwa");
    fake.user_selects({12});   // g2, waiting to be written
    EXPECT_EQ(text_of("GUID.fenwa"), std::nullopt);
    const std::filesystem::path second = scratch() / "second";
    std::filesystem::create_directories(second);
    platform::headless::answer_folder_dialog(windows_path(second));
    click_options();
    platform::file_api().open = noting_open;   // GUID.fenwa can be written again
    tick();
    tick();
    EXPECT_FALSE(std::filesystem::exists(second / "GUID.fenwa")) << "the old folder's write was made in the new one";
    EXPECT_EQ(text_of("GUID.fenwa"), std::nullopt);
    // The user's next selection is the new folder's.
    fake.user_selects({13});
    EXPECT_EQ(BridgeTest::file_bytes(second / "GUID.fenwa"), little_endian(g3));
}

// Properties owed to the old folder stay there too.
TEST_F(Sessions, PropertiesOwedToTheOldFolderAreNotWrittenInTheNewOne) {
    start_on();
    refuse_writes_to("Properties.fenwa");
    fake.user_selects({12});
    ASSERT_EQ(text_of("GUID.fenwa"), g2);
    const std::filesystem::path second = scratch() / "second";
    std::filesystem::create_directories(second);
    platform::headless::answer_folder_dialog(windows_path(second));
    click_options();
    platform::file_api().open = noting_open;
    tick();
    EXPECT_FALSE(std::filesystem::exists(second / "Properties.fenwa"));
}

// An apply asks the viewer for the properties of its first object once and
// writes Properties.fenwa once, also when the viewer reports the selection
// it made (its echo): the echo's first object is the same.
TEST_F(Sessions, AnApplyAsksForThePropertiesOnce) {
    start_on();
    fake.selection_event_inside_calls = true;
    put_text("GUID.fenwa", g2 + u"\n" + g1);
    fake.log.clear();
    opens.clear();
    tick();
    EXPECT_EQ(fake.selection, (Ids{12, 11}));
    EXPECT_EQ(fake.calls_to({"get_property_sets"}), (Log{"get_property_sets(12, null, 0)", "get_property_sets(12, buffer, 1)"}));
    EXPECT_EQ(opened("Properties.fenwa.tmp wb"), 1u);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g2 + u" in House");
    // The echo still tells the external application which GUIDs the viewer found.
    EXPECT_EQ(opened("GUID.fenwa.tmp wb"), 1u);
    // The user's own selection of the same object later is published whole.
    fake.user_selects({11});
    fake.user_selects({12});
    EXPECT_EQ(opened("Properties.fenwa.tmp wb"), 3u);
}

// When the viewer selects another object first than the list named (the
// first GUID is unknown to it), the echo describes the object it selected.
TEST_F(Sessions, AnEchoWhoseFirstObjectDiffersWritesItsProperties) {
    start_on();
    fake.selection_event_inside_calls = true;
    fake.unknown_guid_id = unknown_id;
    put_text("GUID.fenwa", u"0000000000000000000000\n" + g3);
    tick();
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = " + g3 + u" in House");
}

// A viewer that raises a model load inside every get_loaded_ifc_path would
// keep the plug-in handling events for as long as it goes on: one event
// handles a bounded number, and what is left waits for the next.
TEST_F(Sessions, EventsRaisedInsideEveryCallCannotKeepThePluginFromReturning) {
    start_on();
    int raised = 0;
    constexpr int raise_at_most = 5000;   // a test that fails ends
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (call != "get_loaded_ifc_path()" || raised >= raise_at_most) return;
        ++raised;
        fake.open_model(raised % 2 == 0 ? house : other);
    };
    fake.open_model(other);
    EXPECT_LE(raised, Exchange::rounds_per_event) << "the plug-in kept the UI thread";
    const int after_first = raised;
    tick();   // what was left waits for the next event
    EXPECT_GT(raised, after_first);
    EXPECT_LE(raised, after_first + Exchange::rounds_per_event);
    fake.message_loop_inside_every_call = nullptr;
    tick();
    EXPECT_EQ(text_of("File.fenwa"), fake.loaded_path) << "the model open at the end is published";
}

// The same for selection reports raised inside every get_selected.
TEST_F(Sessions, SelectionsRaisedInsideEveryReportCannotKeepThePluginFromReturning) {
    start_on();
    int raised = 0;
    fake.message_loop_inside_every_call = [&](const std::string& call) {
        if (call.rfind("get_selected(", 0) != 0 || raised >= 5000) return;
        ++raised;
        fake.user_selects({raised % 2 == 0 ? 11u : 12u});
    };
    fake.user_selects({13});
    EXPECT_LE(raised, 2 * Exchange::rounds_per_event) << "the plug-in kept the UI thread";
    fake.message_loop_inside_every_call = nullptr;
}

// Events noted inside a call are handled in the order they arrived: a model
// opened after the switch-off is the off session's, and is not published.
TEST_F(Sessions, AModelOpenedAfterASwitchOffInsideACallIsNotPublished) {
    start_on();
    put_text("GUID.fenwa", g1);
    inside_first("select_many", [&] {
        click_toggle();   // off
        fake.open_model(other);
    });
    tick();
    fake.message_loop_inside_every_call = nullptr;
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_EQ(fake.loaded_path, other);
    EXPECT_NE(text_of("File.fenwa"), other);
}

// --- the folder's identity -------------------------------------------------------------

// The file system's identity of a folder, as docs/protocol.md gives it for
// other programs: FNV-1a over the volume's serial number (4 bytes) and the
// folder's index (8 bytes), low bytes first. Computed here from stat(2),
// apart from the plug-in, for a folder reached through several spellings.
std::uint64_t documented_identity(const std::filesystem::path& folder) {
    struct stat status {};
    EXPECT_EQ(stat(folder.c_str(), &status), 0);
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto add = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (value >> (8 * i)) & 0xFFu;
            hash *= 0x100000001b3u;
        }
    };
    add(static_cast<std::uint32_t>(status.st_dev), 4);
    add(static_cast<std::uint64_t>(status.st_ino), 8);
    return hash;
}

TEST_F(Sessions, AFolderIsKnownByTheFileSystemHoweverItIsSpelled) {
    const std::filesystem::path folder = exchange_folder();
    std::filesystem::create_directory_symlink(folder, scratch() / "link");
    std::filesystem::create_directories(scratch() / "sub");
    const std::u16string spellings[] = {
        windows_path(folder),
        windows_path(scratch() / "link"),
        windows_path(scratch() / "link") + u"\\",
        windows_path(scratch() / "sub") + u"\\..\\exchange",
        windows_path(scratch() / "." / "exchange"),
    };
    const std::uint64_t expected = documented_identity(folder);
    for (const std::u16string& spelling : spellings)
        EXPECT_EQ(platform::folder_identity(spelling), expected) << fake::utf8(spelling);
    EXPECT_NE(platform::folder_identity(windows_path(scratch() / "sub")), expected);
}

// Another viewer of the user claims the folder through another spelling (a
// link to it): this one, switched on before, yields all the same.
TEST_F(Sessions, AnotherViewerOnTheSameFolderSpelledOtherwiseTakesIt) {
    std::filesystem::create_directory_symlink(exchange_folder(), scratch() / "link");
    start_on();
    const platform::ExchangeClaim own = platform::headless::state(window()).claim;
    EXPECT_EQ(own.folder, documented_identity(exchange_folder()));
    platform::headless::set_foreign_claims(
        {{platform::folder_identity(windows_path(scratch() / "link")), own.since + 1, 0x7777}});
    platform::headless::deliver_claims_changed(window());
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
}

// --- reading -------------------------------------------------------------------

// Bytes the file table read, counted.
std::size_t bytes_read = 0;
std::size_t counting_read(void* buffer, std::size_t size, std::FILE* file) {
    const std::size_t got = platform::native_file_api().read(buffer, size, file);
    bytes_read += got;
    return got;
}

// A GUID.fenwa of a gigabyte of zero bytes is an empty text: it ends at its
// first unit. A poll reads a block of it, not the gigabyte. (A sparse file:
// it takes no disk.)
TEST_F(Sessions, AHugeFileOfZeroUnitsIsReadToItsFirstUnitOnly) {
    start_on();
    const std::string path = (exchange_folder() / "GUID.fenwa").string();
    {
        const std::filesystem::path p(path);
        BridgeTest::put_file(p, {});
    }
    ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);
    bytes_read = 0;
    platform::file_api().read = counting_read;
    fake.log.clear();
    tick();
    EXPECT_LT(bytes_read, std::size_t{1} << 20) << "read far past the first zero unit";
    EXPECT_EQ(fake.count("select_many"), 0) << "an empty list selects nothing";
    // Real text before the zeros, longer than a first block, is read up to
    // them (the room grows step by step, not to the file's size), and applied.
    std::u16string list = g1;
    for (int i = 1; i < 300; ++i) list += u"\n" + (i % 2 == 0 ? g1 : g2);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    BridgeTest::put_file(std::filesystem::path(path), little_endian(list));
    ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);
    bytes_read = 0;
    fake.log.clear();
    tick();
    EXPECT_LT(bytes_read, std::size_t{1} << 20);
    EXPECT_EQ(fake.count("calculate_object_id"), 300);
    EXPECT_EQ(fake.selection.front(), 11u);
}

// --- writing ---------------------------------------------------------------------

// What a program finds when it reads GUID.fenwa while the plug-in writes it:
// the old list whole, never an emptied or half-written file.
std::filesystem::path watched;
std::vector<std::optional<Bytes>> seen_while_writing;
std::size_t reading_write(const void* data, std::size_t size, std::FILE* file) {
    seen_while_writing.push_back(BridgeTest::file_bytes(watched));
    const std::size_t half = size / 2;   // the write in two parts, looked at between them
    std::size_t done = platform::native_file_api().write(data, half, file);
    std::fflush(file);
    seen_while_writing.push_back(BridgeTest::file_bytes(watched));
    done += platform::native_file_api().write(static_cast<const unsigned char*>(data) + half, size - half, file);
    return done;
}

TEST_F(Sessions, AReaderNeverFindsAFileHalfWritten) {
    start_on();
    fake.user_selects({11});
    ASSERT_EQ(text_of("GUID.fenwa"), g1);
    watched = exchange_folder() / "GUID.fenwa";
    seen_while_writing.clear();
    platform::file_api().write = reading_write;
    fake.user_selects({12, 13});
    platform::file_api().write = platform::native_file_api().write;
    ASSERT_FALSE(seen_while_writing.empty());
    for (const std::optional<Bytes>& seen : seen_while_writing)
        EXPECT_TRUE(seen == little_endian(g1) || seen == little_endian(g2 + u"\n" + g3))
            << (seen ? std::to_string(seen->size()) + " bytes" : "no file");
    EXPECT_EQ(text_of("GUID.fenwa"), g2 + u"\n" + g3);
}

}  // namespace
}  // namespace bridge_test
