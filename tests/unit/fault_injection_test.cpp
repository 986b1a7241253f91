// Faults forced through the file table (platform::file_api()) and through
// the viewer: opens that fail for one file name, writes that stop after k
// bytes, the exchange folder removed while the exchange is on, and a viewer
// that exports none of its functions. The plug-in runs on the viewer's UI
// thread: whatever happens, no exception may leave an operation, and the
// guards, the timer and the files must be left as the exchange promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "bridge_fixture.h"
#include "host/viewer_functions.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;

// --- the faulty file table ---------------------------------------------------------

struct FileFaults {
    std::set<std::u16string> refused;   // file names whose every open fails
    std::u16string short_name;          // writes to this file accept `accepted` bytes in all
    std::size_t accepted = 0;
    std::map<std::FILE*, std::size_t> left;   // bytes each such open file still accepts
};
FileFaults faults;

// The file itself, or the one beside it that a write fills before it takes the file's place.
bool names(const std::u16string& path, const std::u16string& name) {
    return !name.empty() && (path.ends_with(u"\\" + name) || path.ends_with(u"\\" + name + u".tmp"));
}

std::FILE* faulty_open(const std::u16string& path, const char* mode) {
    for (const std::u16string& name : faults.refused)
        if (names(path, name)) return nullptr;
    std::FILE* file = platform::native_file_api().open(path, mode);
    if (file && std::strchr(mode, 'w') && names(path, faults.short_name)) faults.left[file] = faults.accepted;
    return file;
}

std::size_t faulty_write(const void* data, std::size_t size, std::FILE* file) {
    const auto short_file = faults.left.find(file);
    if (short_file == faults.left.end()) return platform::native_file_api().write(data, size, file);
    const std::size_t written = platform::native_file_api().write(data, std::min(size, short_file->second), file);
    short_file->second -= written;
    return written;
}

int faulty_close(std::FILE* file) {
    faults.left.erase(file);
    return platform::native_file_api().close(file);
}

Bytes prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

class FaultInjection : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        faults = {};
        auto& api = platform::file_api();
        api.open = faulty_open;
        api.write = faulty_write;
        api.close = faulty_close;
    }
    void TearDown() override {
        BridgeTest::TearDown();   // puts the native file table back
        faults = {};
    }

    // The viewer's events and the window's polls, called straight on the
    // plug-in so that an escaping exception fails the test (the exports and
    // the window would swallow it).
    void viewer_selects(Ids ids) {
        fake.selection = std::move(ids);
        EXPECT_NO_THROW(bridge().on_selection_change());
    }
    void viewer_loads(const std::u16string& path) {
        fake.loaded_path = path;
        EXPECT_NO_THROW(bridge().on_model_load());
    }
    void poll() { EXPECT_NO_THROW(bridge().exchange.read_fenwa_data()); }
    void click(int button) { EXPECT_NO_THROW(bridge().on_button_click(button)); }
};

// --- opens that fail for one file --------------------------------------------------

struct RefusedOpens {
    const char* name;
    std::set<std::u16string> refused;
};

std::ostream& operator<<(std::ostream& out, const RefusedOpens& c) {
    return out << c.name;
}

class OpenFaults : public FaultInjection, public ::testing::WithParamInterface<RefusedOpens> {
protected:
    bool opens(const char16_t* name) const { return !GetParam().refused.contains(name); }
};

// One whole exchange with some files that exist but cannot be opened at all
// (as when access is denied): every step gives up only that file's work.
TEST_P(OpenFaults, EachStepGivesUpOnlyTheRefusedFile) {
    const bool model_file = opens(u"File.fenwa");
    const bool guid_file = opens(u"GUID.fenwa");
    const bool properties_file = opens(u"Properties.fenwa");
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("File.fenwa", house);
    put_text("GUID.fenwa", g2);
    faults.refused = GetParam().refused;

    click(bridge().btn_on_id);   // switching on polls once
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_EQ(bridge().exchange.model_path(), model_file ? house : u"");
    EXPECT_EQ(bridge().exchange.guid_list(), guid_file ? g2 : u"");
    EXPECT_EQ(fake.selection, guid_file ? Ids{id2} : Ids{});
    EXPECT_EQ(text_of("Properties.fenwa"),
              guid_file && properties_file ? std::optional<std::u16string>(u"Name = second") : std::nullopt);

    viewer_selects({id3});
    EXPECT_EQ(bridge().exchange.guid_list(), g3) << "the guard holds the new list even when it could not be written";
    EXPECT_EQ(text_of("GUID.fenwa"), guid_file ? g3 : g2);
    if (properties_file) {
        EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
    }

    viewer_loads(other);
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(text_of("File.fenwa"), model_file ? other : house);
    EXPECT_TRUE(timer_on());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_EQ(bridge().exchange.guid_list(), guid_file ? g3 : u"") << "GUID.fenwa is applied to the new model";

    // Nothing new to take: neither a load nor a selection, however many polls.
    fake.log.clear();
    EXPECT_TRUE(platform::headless::deliver_message(window(), 1025));
    platform::headless::deliver_tick(window());
    EXPECT_EQ(fake.calls_to({"load_ifc", "select", "select_many"}), Log{});

    click(bridge().btn_on_id);
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(bridge().exchange.model_path(), u"");
    EXPECT_EQ(bridge().exchange.guid_list(), u"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFaults,
    ::testing::Values(RefusedOpens{"none", {}}, RefusedOpens{"model_file", {u"File.fenwa"}},
                      RefusedOpens{"guid_file", {u"GUID.fenwa"}},
                      RefusedOpens{"properties_file", {u"Properties.fenwa"}},
                      RefusedOpens{"all_three", {u"File.fenwa", u"GUID.fenwa", u"Properties.fenwa"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- writes that come up short ------------------------------------------------------

enum class Writer { guid_file, model_file, properties_file, main_cfg };

struct ShortWrite {
    const char* name;
    Writer writer;
    std::size_t accepted;   // bytes the file takes before writes fail
};

std::ostream& operator<<(std::ostream& out, const ShortWrite& c) {
    return out << c.name;
}

class ShortWrites : public FaultInjection, public ::testing::WithParamInterface<ShortWrite> {
protected:
    void SetUp() override {
        FaultInjection::SetUp();
        load_plugin_with_exchange_folder();
        open_standard_model();
        fake.add_object(15, u"0K2x7Pq$9A1bCdEfGhIjKl",
                        {fake::PropertySet{1, {fake::text(u"Name", u"Wall 01"), fake::real(u"Width", 0.25)}},
                         fake::PropertySet{2, {fake::text(u"Note", u"a\\b\nc")}}});
        click(bridge().btn_on_id);
        faults.short_name = file_name(GetParam().writer);
        faults.accepted = GetParam().accepted;
    }
    static std::u16string file_name(Writer writer) {
        switch (writer) {
        case Writer::guid_file: return u"GUID.fenwa";
        case Writer::model_file: return u"File.fenwa";
        case Writer::properties_file: return u"Properties.fenwa";
        case Writer::main_cfg: return u"main.cfg";
        }
        return u"";
    }
};

// A write that comes up short leaves the file as it was: what was accepted
// went into the file beside it, which is removed. A reader never finds the
// file emptied or cut.
TEST_P(ShortWrites, TheFileStaysAsItWasAndTheEventGoesOn) {
    const ShortWrite& c = GetParam();
    const std::u16string list = g1 + u"\n" + g2;
    const std::u16string chosen = windows_path(scratch() / "chosen");
    const auto nothing_beside = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(exchange_folder()))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    };

    switch (c.writer) {
    case Writer::guid_file: {
        put_text("GUID.fenwa", g3);   // what the external application wrote last
        viewer_selects({id1, id2});
        EXPECT_EQ(text_of("GUID.fenwa"), g3);
        nothing_beside();
        EXPECT_EQ(bridge().exchange.guid_list(), list);
        EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first") << "the properties are written all the same";

        // The old file must not undo the user's selection: each poll writes
        // the list again before it reads the file, and takes nothing from it.
        fake.log.clear();
        poll();
        EXPECT_EQ(bridge().exchange.guid_list(), list);
        EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}), Log{});
        EXPECT_EQ(text_of("GUID.fenwa"), g3) << "written again, refused again";

        // Once the file takes writes again, the list is published whole.
        faults.short_name.clear();
        poll();
        EXPECT_EQ(text_of("GUID.fenwa"), list);
        poll();
        EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}), Log{});
        EXPECT_EQ(bridge().exchange.guid_list(), list);
        break;
    }
    case Writer::model_file: {
        fake.load_report = fake::LoadReport::never;
        viewer_loads(other);
        EXPECT_EQ(text_of("File.fenwa"), std::nullopt);
        nothing_beside();
        EXPECT_EQ(bridge().exchange.model_path(), other);
        EXPECT_TRUE(timer_on());

        // The missing file must not undo the user's model: each poll writes
        // the path again before it reads the file, and loads nothing.
        fake.log.clear();
        poll();
        EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{});
        EXPECT_EQ(bridge().exchange.model_path(), other);
        EXPECT_TRUE(timer_on());
        EXPECT_FALSE(bridge().exchange.loading_own_model());

        faults.short_name.clear();
        poll();
        EXPECT_EQ(text_of("File.fenwa"), other);
        poll();
        EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{});
        break;
    }
    case Writer::properties_file:
        put_text("Properties.fenwa", u"Name = before");
        viewer_selects({15});
        EXPECT_EQ(text_of("GUID.fenwa"), u"0K2x7Pq$9A1bCdEfGhIjKl");
        EXPECT_EQ(text_of("Properties.fenwa"), u"Name = before");
        nothing_beside();
        faults.short_name.clear();
        poll();   // owed, and written whole now
        EXPECT_EQ(text_of("Properties.fenwa"), u"Name = Wall 01\nWidth = 0.25\nNote = a\\\\b\\nc");
        break;
    case Writer::main_cfg:
        platform::headless::answer_folder_dialog(chosen);
        click(bridge().btn_options_id);
        EXPECT_EQ(bridge().exchange_dir, chosen);
        EXPECT_EQ(file_bytes(cfg_file()), little_endian(exchange_dir())) << "the folder chosen before";
        EXPECT_FALSE(std::filesystem::exists(cfg_file().string() + ".tmp"));
        EXPECT_EQ(fake.button(bridge().btn_options_id)->hint, u"Exchange folder: " + chosen);
        break;
    }
    EXPECT_TRUE(bridge().exchange.active());
}

// Short after 0 bytes, after 1 (half a code unit), and in the middle of a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortWrites,
    ::testing::Values(ShortWrite{"guid_file_after_0", Writer::guid_file, 0},
                      ShortWrite{"guid_file_after_1", Writer::guid_file, 1},
                      ShortWrite{"guid_file_inside_second_guid", Writer::guid_file, 61},
                      ShortWrite{"model_file_after_0", Writer::model_file, 0},
                      ShortWrite{"model_file_after_1", Writer::model_file, 1},
                      ShortWrite{"model_file_inside_the_path", Writer::model_file, 21},
                      ShortWrite{"properties_after_0", Writer::properties_file, 0},
                      ShortWrite{"properties_after_1", Writer::properties_file, 1},
                      ShortWrite{"properties_inside_second_line", Writer::properties_file, 37},
                      ShortWrite{"main_cfg_after_0", Writer::main_cfg, 0},
                      ShortWrite{"main_cfg_after_1", Writer::main_cfg, 1},
                      ShortWrite{"main_cfg_inside_the_path", Writer::main_cfg, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// A retry of the user's list that fails again leaves the file as it was
// before the first: what the external application wrote, which is no new
// request, since the user's choice came after it. Only files and the
// viewer's calls are looked at.
TEST_F(FaultInjection, ARetryThatFailsAgainIsNoRequest) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("File.fenwa", house);
    put_text("GUID.fenwa", g3);
    click_toggle();
    ASSERT_EQ(fake.selection, Ids{id3});

    faults.short_name = u"GUID.fenwa";
    faults.accepted = 0;
    fake.user_selects({id1, id2});
    ASSERT_EQ(text_of("GUID.fenwa"), g3);
    fake.log.clear();

    faults.accepted = 30;   // the retry takes 15 units of the first GUID, then fails
    platform::headless::deliver_tick(window());
    ASSERT_EQ(text_of("GUID.fenwa"), g3);

    faults.short_name.clear();
    platform::headless::deliver_tick(window());
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}), Log{})
        << "the old list was taken as a request";
    EXPECT_EQ(fake.selection, (Ids{id1, id2}));
    EXPECT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g2);
}

// --- the exchange folder removed while the exchange is on ----------------------------

TEST_F(FaultInjection, ExchangeFolderRemovedWhileOnIsNeitherWrittenNorCreated) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("File.fenwa", house);
    put_text("GUID.fenwa", g1);
    click(bridge().btn_on_id);
    ASSERT_EQ(bridge().exchange.guid_list(), g1);

    std::filesystem::remove_all(exchange_folder());   // the user deletes the folder
    ASSERT_FALSE(std::filesystem::exists(exchange_folder()));

    viewer_selects({id2, id3});
    EXPECT_EQ(bridge().exchange.guid_list(), g2 + u"\n" + g3);
    viewer_loads(other);
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(bridge().exchange.guid_list(), u"");
    EXPECT_TRUE(timer_on());
    EXPECT_FALSE(bridge().exchange.loading_own_model());

    fake.log.clear();
    poll();
    platform::headless::deliver_tick(window());
    EXPECT_TRUE(platform::headless::deliver_message(window(), 1025));
    EXPECT_EQ(fake.calls_to({"load_ifc", "select", "select_many", "get_property_sets"}), Log{});
    EXPECT_FALSE(std::filesystem::exists(exchange_folder())) << "the plug-in never creates the exchange folder";

    // Switched off and on again once the folder is back: the exchange goes on.
    click(bridge().btn_on_id);
    EXPECT_FALSE(timer_on());
    std::filesystem::create_directories(exchange_folder());
    put_text("GUID.fenwa", g3);
    click(bridge().btn_on_id);
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(fake.selection, Ids{id3});
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
}

// --- a viewer that exports nothing ---------------------------------------------------

// Every viewer function answers like an absent one (zero, null, false): no
// texts, no ids, no selection, and create_button gives both buttons id 0.
TEST_F(FaultInjection, ViewerWithoutFunctionsNeverBreaksTheExchange) {
#define VIEWER_FUNCTION(result, name, absent, params, args) viewer::p_##name = nullptr;
#include "host/viewer_function_list.h"
#undef VIEWER_FUNCTION
    load_plugin_with_exchange_folder();
    ASSERT_NE(frm_fenwa, nullptr);
    EXPECT_EQ(bridge().btn_on_id, 0);
    EXPECT_EQ(bridge().btn_options_id, 0);
    put_text("File.fenwa", other);
    put_text("GUID.fenwa", g1);

    // Both buttons have id 0: a click is taken for the toggle. It switches on
    // and asks for the model named in File.fenwa; without load_ifc the load
    // is refused, so the exchange stays on with its timer, and the same poll
    // takes GUID.fenwa: every GUID gives id 0, and object 0 has no properties.
    click(0);
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(bridge().exchange.guid_list(), g1);
    EXPECT_EQ(text_of("Properties.fenwa"), u"");

    // The refused path is not asked for again.
    platform::headless::deliver_tick(window());
    EXPECT_TRUE(platform::headless::deliver_message(window(), 1025));
    EXPECT_EQ(bridge().exchange.model_path(), other);

    viewer_selects({});   // get_selected gives 0: nothing is written
    EXPECT_EQ(text_of("GUID.fenwa"), g1);
    EXPECT_NO_THROW(bridge().exchange.save_propertis(id1));
    EXPECT_EQ(text_of("Properties.fenwa"), u"");

    // A model-loaded event publishes the viewer's path, which is empty, and
    // applies GUID.fenwa again.
    EXPECT_NO_THROW(bridge().on_model_load());
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    EXPECT_EQ(bridge().exchange.model_path(), u"");
    EXPECT_EQ(text_of("File.fenwa"), u"");
    EXPECT_EQ(bridge().exchange.guid_list(), g1);

    EXPECT_NO_THROW(bridge().on_gui_colors_change());
    EXPECT_EQ(platform::headless::state(window()).color, 0u) << "the viewer gives no colour";

    click(0);
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(fake.log, Log{}) << "nothing reached the fake: its functions were all removed";
}

}  // namespace
}  // namespace bridge_test
