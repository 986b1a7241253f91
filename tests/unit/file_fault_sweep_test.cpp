// Every file call of the main exchange stories failed in turn. Each story
// runs once through the counting file table (file_faults.h) to learn how
// many file calls it makes, N; then once for each k in 1..N with the k-th
// call failing, once or with every call from the k-th on. Whatever fails,
// the run must end without a crash, a sanitizer report, an event dropped at
// the plug-in's boundary with an exception, a stream left open or a call on
// a closed one, and what reaches the viewer must be right or nothing. Then,
// with the faults stopped, the exchange must work again: the next poll
// catches up, and a fresh action of the same story reaches its file and the
// viewer.
//
// The viewer's side goes through the exports, the callbacks and the polling
// window, as the viewer drives them; the outcome is read from the files and
// from the fake viewer's records only.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <sstream>

#include "bridge_fixture.h"
#include "file_faults.h"

namespace bridge_test {
namespace {

using file_faults::FaultyFileTable;
using file_faults::Mode;
using Ids = std::vector<viewer::ObjectId>;
using Log = std::vector<std::string>;

const std::u16string third = u"C:\\Models\\Third.ifc";
const std::u16string lf = u"\n";
const std::u16string cr_lf = u"\r\n";

enum class Story { switch_on, publish_selection, apply_list, open_model, choose_folder, load_plugin };

const char* name(Story story) {
    switch (story) {
    case Story::switch_on: return "switch_on";
    case Story::publish_selection: return "publish_selection";
    case Story::apply_list: return "apply_list";
    case Story::open_model: return "open_model";
    case Story::choose_folder: return "choose_folder";
    case Story::load_plugin: return "load_plugin";
    }
    return "?";
}

struct Sweep {
    Story story;
    Mode mode;
};

std::string name(const Sweep& sweep) {
    return std::string(name(sweep.story)) + (sweep.mode == Mode::once ? "_once" : "_from_then_on");
}

class FileFaultSweep : public BridgeTest, public ::testing::WithParamInterface<Sweep> {
protected:
    void tick() { platform::headless::deliver_tick(window()); }

    // The world of a test just begun: plug-in, fake viewer, scratch folder.
    void restart() {
        BridgeTest::TearDown();
        fake.~FakeViewer();
        new (&fake) fake::FakeViewer();
        BridgeTest::SetUp();
    }

    const fake::Button* options_button() const {
        for (const fake::Button& button : fake.buttons)
            if (button.caption == u"Options") return &button;
        return nullptr;
    }
    std::optional<std::u16string> options_hint() const {
        const fake::Button* button = options_button();
        return button ? button->hint : std::nullopt;
    }
    std::filesystem::path chosen_folder(const char* name) const {
        std::filesystem::create_directories(scratch() / name);
        return scratch() / name;
    }

    // --- the stories: before the faults, under them, after them ----------

    void prepare(Story story) {
        switch (story) {
        case Story::switch_on:
            load_plugin_with_exchange_folder();
            open_standard_model();
            put("GUID.fenwa", mark + little_endian(g1 + cr_lf + g2 + cr_lf));
            put_text("File.fenwa", house);
            break;
        case Story::publish_selection:
            load_plugin_with_exchange_folder();
            open_standard_model();
            put_text("File.fenwa", house);
            put_text("GUID.fenwa", g3);
            click_toggle();   // the external application's list is applied
            ASSERT_EQ(fake.selection, Ids{id3});
            break;
        case Story::apply_list:
            switch_on_over_standard_model();
            put("GUID.fenwa", mark + little_endian(g1 + cr_lf + g3 + cr_lf));
            break;
        case Story::open_model:
            switch_on_over_standard_model();
            ASSERT_EQ(text_of("File.fenwa"), std::nullopt);
            // A zero unit ends the path: what follows it is ignored.
            put_text("File.fenwa", other + u'\0' + u"C:\\stale.ifc");
            break;
        case Story::choose_folder:
            load_plugin_with_exchange_folder();
            platform::headless::answer_folder_dialog(windows_path(chosen_folder("chosen")));
            break;
        case Story::load_plugin:
            std::filesystem::create_directories(cfg_file().parent_path());
            put_file(cfg_file(), little_endian(exchange_dir()));
            break;
        }
        fake.log.clear();
    }

    void act(Story story) {
        switch (story) {
        case Story::switch_on: click_toggle(); break;
        case Story::publish_selection:
            fake.user_selects({id1, id2});
            tick();   // a write that failed is written again here
            break;
        case Story::apply_list:
        case Story::open_model: tick(); break;
        case Story::choose_folder: click_options(); break;
        case Story::load_plugin: load_plugin(); break;
        }
    }

    // What may reach the viewer and the files while the faults last: the
    // right thing or nothing, never something else.
    void check_under_faults(Story story) {
        const std::optional<std::u16string> properties = text_of("Properties.fenwa");
        switch (story) {
        case Story::switch_on:
            for (const std::string& call : fake.calls_to({"select_many"}))
                EXPECT_EQ(call, "select_many([11, 12], 2)");
            EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{});
            EXPECT_TRUE(!properties || *properties == u"" || *properties == u"Name = first") << fake::utf8(*properties);
            break;
        case Story::publish_selection:
            EXPECT_EQ(fake.calls_to({"select", "select_many", "load_ifc"}), Log{})
                << "the user's selection is the viewer's own";
            EXPECT_EQ(fake.selection, (Ids{id1, id2}));
            break;
        case Story::apply_list:
            for (const std::string& call : fake.calls_to({"select_many"}))
                EXPECT_EQ(call, "select_many([11, 13], 2)");
            EXPECT_TRUE(!properties || *properties == u"" || *properties == u"Name = first") << fake::utf8(*properties);
            break;
        case Story::open_model:
            for (const std::string& call : fake.calls_to({"load_ifc"}))
                EXPECT_EQ(call, "load_ifc(C:\\Models\\Other.ifc)");
            EXPECT_EQ(fake.calls_to({"select", "select_many"}), Log{});
            break;
        case Story::choose_folder: {
            const std::u16string chosen = windows_path(scratch() / "chosen");
            EXPECT_EQ(options_hint(), u"Exchange folder: " + chosen);
            const std::optional<Bytes> cfg = file_bytes(cfg_file());
            EXPECT_TRUE(cfg == Bytes{} || cfg == little_endian(exchange_dir()) || cfg == little_endian(chosen));
            break;
        }
        case Story::load_plugin: {
            const std::optional<std::u16string> hint = options_hint();
            EXPECT_TRUE(hint == u"Exchange folder: " || hint == u"Exchange folder: " + exchange_dir())
                << (hint ? fake::utf8(*hint) : "no hint");
            break;
        }
        }
    }

    // With the faults stopped: the next poll catches up with what the story
    // left to do, and a fresh action of the same story goes through.
    void check_recovery(Story story) {
        switch (story) {
        case Story::switch_on:
            tick();
            EXPECT_EQ(fake.selection, (Ids{id1, id2}));
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
            click_toggle();
            EXPECT_FALSE(timer_on());
            put("GUID.fenwa", mark + little_endian(g3 + cr_lf));
            click_toggle();
            EXPECT_TRUE(timer_on());
            EXPECT_EQ(fake.selection, Ids{id3});
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
            EXPECT_EQ(text_of("File.fenwa"), house);
            break;
        case Story::publish_selection: {
            // The next poll writes what could not be written, and never
            // takes the old list back from the file.
            fake.log.clear();
            tick();
            EXPECT_EQ(fake.calls_to({"select", "select_many"}), Log{}) << "the user's selection was undone";
            EXPECT_EQ(fake.selection, (Ids{id1, id2}));
            EXPECT_EQ(text_of("GUID.fenwa"), g1 + lf + g2);
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
            fake.user_selects({id3});
            EXPECT_EQ(text_of("GUID.fenwa"), g3);
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
            tick();
            EXPECT_EQ(fake.calls_to({"select", "select_many"}), Log{});
            // And the external application's next list is applied.
            put_text("GUID.fenwa", g2);
            tick();
            EXPECT_EQ(fake.selection, Ids{id2});
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
            break;
        }
        case Story::apply_list:
            tick();
            EXPECT_EQ(fake.selection, (Ids{id1, id3}));
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
            put_text("GUID.fenwa", g2);
            tick();
            EXPECT_EQ(fake.selection, Ids{id2});
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
            EXPECT_TRUE(timer_on());
            break;
        case Story::open_model:
            tick();
            EXPECT_EQ(fake.loaded_path, other);
            put_text("File.fenwa", third);
            fake.log.clear();
            tick();
            EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Third.ifc)"});
            EXPECT_EQ(fake.loaded_path, third);
            EXPECT_EQ(text_of("File.fenwa"), third);
            EXPECT_TRUE(timer_on());
            // The user's own model goes out to the external application.
            fake.open_model(house);
            EXPECT_EQ(text_of("File.fenwa"), house);
            break;
        case Story::choose_folder: {
            const std::u16string second = windows_path(chosen_folder("second"));
            platform::headless::answer_folder_dialog(second);
            click_options();
            EXPECT_EQ(file_bytes(cfg_file()), little_endian(second));
            EXPECT_EQ(options_hint(), u"Exchange folder: " + second);
            break;
        }
        case Story::load_plugin:
            ::on_plugin_unload();
            fake.buttons.clear();
            load_plugin();
            EXPECT_EQ(options_hint(), u"Exchange folder: " + exchange_dir());
            // The exchange works over the folder read.
            open_standard_model();
            put_text("GUID.fenwa", g2);
            click_toggle();
            EXPECT_EQ(fake.selection, Ids{id2});
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
            break;
        }
    }

    // One run of the story with call `fail_at` failing (none when empty);
    // the number of file calls made under the faults.
    std::size_t run(Story story, std::optional<std::size_t> fail_at, Mode mode) {
        prepare(story);
        if (HasFatalFailure()) return 0;
        FaultyFileTable table;
        if (fail_at) table.fail_at(*fail_at, mode);
        act(story);
        const std::size_t calls = table.calls();
        const std::size_t failures = table.failures();
        table.stop_failing();
        std::ostringstream calls_made;
        for (const std::string& line : table.log()) calls_made << "\n  " << line;
        SCOPED_TRACE("file calls of the story:" + calls_made.str());

        check_under_faults(story);
        EXPECT_EQ(platform::headless::dropped_events(), 0) << "an exception reached the plug-in's boundary";
        EXPECT_EQ(table.open_streams(), Log{}) << "streams left open";
        EXPECT_EQ(table.misuse(), Log{});
        if (fail_at) {
            EXPECT_GE(failures, 1u) << "the planned failure never came";
        }

        check_recovery(story);
        EXPECT_EQ(platform::headless::dropped_events(), 0) << "an exception reached the plug-in's boundary";
        EXPECT_EQ(table.open_streams(), Log{}) << "streams left open";
        EXPECT_EQ(table.misuse(), Log{});
        return calls;
    }
};

TEST_P(FileFaultSweep, EveryFileCallFailedInTurnLeavesTheExchangeWorking) {
    const Sweep sweep = GetParam();
    std::size_t calls = 0;
    {
        SCOPED_TRACE("without faults");
        calls = run(sweep.story, std::nullopt, sweep.mode);
    }
    ASSERT_FALSE(HasFailure()) << "the story fails without faults";
    ASSERT_GT(calls, 0u);

    const auto failed_parts = [] {
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
        return failed;
    };
    int failed_runs = 0;
    for (std::size_t k = 1; k <= calls; ++k) {
        restart();
        const int failed_before = failed_parts();
        SCOPED_TRACE(std::string(name(sweep.story)) + ": file call " + std::to_string(k) + " of " +
                     std::to_string(calls) + (sweep.mode == Mode::once ? " fails once" : " and every later one fail"));
        run(sweep.story, k, sweep.mode);
        if (failed_parts() > failed_before) ++failed_runs;
    }
    std::cout << "[ sweep    ] " << name(sweep) << ": N = " << calls << " file calls, " << calls
              << " runs with faults, " << failed_runs << " failed\n";
}

// A main.cfg longer than one read, whose second read fails: the folder read
// so far is another folder (a cut path), and none is taken.
TEST_F(FileFaultSweep, AFolderInMainCfgCutShortByAReadErrorIsNoFolder) {
    const std::u16string long_folder = u"D:\\" + std::u16string(9000, u'x');
    const auto put_cfg = [&] {
        std::filesystem::create_directories(cfg_file().parent_path());
        put_file(cfg_file(), little_endian(long_folder));
    };
    put_cfg();
    std::size_t second_read = 0;
    {
        FaultyFileTable table;
        load_plugin();
        int reads = 0;
        for (const std::string& line : table.log())
            if (line.find(" read main.cfg") != std::string::npos && ++reads == 2)
                second_read = std::stoul(line);
        ASSERT_EQ(bridge().exchange_dir, long_folder) << "read whole without faults";
    }
    ASSERT_NE(second_read, 0u) << "main.cfg was read in one piece";

    restart();
    put_cfg();
    FaultyFileTable table;
    table.fail_at(second_read, Mode::once);
    load_plugin();
    EXPECT_EQ(table.failures(), 1u);
    EXPECT_EQ(bridge().exchange_dir, u"");
    EXPECT_EQ(options_hint(), u"Exchange folder: ") << "no folder is shown as chosen";
}

std::vector<Sweep> all_sweeps() {
    std::vector<Sweep> sweeps;
    for (Story story : {Story::switch_on, Story::publish_selection, Story::apply_list, Story::open_model,
                        Story::choose_folder, Story::load_plugin})
        for (Mode mode : {Mode::once, Mode::from_then_on}) sweeps.push_back({story, mode});
    return sweeps;
}

INSTANTIATE_TEST_SUITE_P(Stories, FileFaultSweep, ::testing::ValuesIn(all_sweeps()),
                         [](const auto& info) { return name(info.param); });

}  // namespace
}  // namespace bridge_test
