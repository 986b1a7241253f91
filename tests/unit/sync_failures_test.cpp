// Exchange files that are missing or cannot be written: the plug-in gives up
// that file's work silently and carries on with the rest of the event.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;

// Builds the log entry the fake records when the plug-in asks the viewer for the object of one
// GUID, so expected logs can name a lookup by its GUID.
std::string lookup(const std::u16string& guid) {
    return "calculate_object_id(" + fake::utf8(guid) + ")";
}

class SyncFailures : public BridgeTest {
protected:
    // The log is cleared before the tick, so calls_to and count see only the calls this poll made.
    void poll() {
        fake.log.clear();
        platform::headless::deliver_tick(window());
    }
};

// --- files missing -------------------------------------------------------------

struct MissingFiles {
    const char* name;
    bool model_file;   // File.fenwa exists, naming another model
    bool guid_file;    // GUID.fenwa exists, naming g1
    // The calls among load_ifc, calculate_object_id and select_many that switching on is expected
    // to make.
    Log calls;
};

std::ostream& operator<<(std::ostream& out, const MissingFiles& c) {
    return out << c.name;
}

class MissingExchangeFiles : public SyncFailures, public ::testing::WithParamInterface<MissingFiles> {};

TEST_P(MissingExchangeFiles, AskForNothingFromTheMissingFile) {
    const MissingFiles& c = GetParam();
    load_plugin_with_exchange_folder();
    open_standard_model();
    // The fake never reports the load, so a load started from File.fenwa never finishes and the
    // GUID list cannot follow it in this test.
    fake.load_report = fake::LoadReport::never;
    if (c.model_file) put_text("File.fenwa", other);
    if (c.guid_file) put_text("GUID.fenwa", g1);
    fake.log.clear();

    // Switching on is the only event here: it reads whichever exchange files exist.
    click_toggle();

    EXPECT_EQ(fake.calls_to({"load_ifc", "calculate_object_id", "select_many"}), c.calls);
    // The model guard takes File.fenwa's path when the file exists; the GUID guard takes g1 only
    // when no model load is pending, since the list waits for a load that is never reported.
    EXPECT_EQ(bridge().exchange.model_path(), c.model_file ? other : u"");
    EXPECT_EQ(bridge().exchange.guid_list(), c.guid_file && !c.model_file ? g1 : u"");
}

// With File.fenwa missing, g1 is looked up and selected as object 11; with GUID.fenwa missing,
// only the load of the other model is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingExchangeFiles,
    ::testing::Values(MissingFiles{"both_missing", false, false, {}},
                      MissingFiles{"model_file_missing", false, true, {lookup(g1), "select_many([11], 2)"}},
                      MissingFiles{"guid_file_missing", true, false, {"load_ifc(C:\\Models\\Other.ifc)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- an exchange folder that does not exist ---------------------------------------

TEST_F(SyncFailures, ExchangeFolderThatDoesNotExistIsNeitherReadNorCreated) {
    const std::filesystem::path gone = scratch() / "gone";
    std::filesystem::create_directories(cfg_file().parent_path());
    // The configuration names a folder that is never created, so every read and write of the
    // exchange fails.
    put_file(cfg_file(), little_endian(windows_path(gone)));
    load_plugin();
    open_standard_model();

    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_TRUE(timer_on());

    fake.log.clear();
    // The user's selection becomes the guard although GUID.fenwa cannot be written.
    fake.user_selects({id1, id2});
    EXPECT_EQ(bridge().exchange.guid_list(), g1 + u"\n" + g2) << "the new list is kept although it could not be written";
    fake.log.clear();
    poll();
    poll();
    // Two polls retry the owed write with the text already made, so the viewer is not asked for
    // property sets again.
    EXPECT_EQ(fake.count("get_property_sets"), 0) << "a write owed is retried with the text made, not asked again";

    fake.open_model(other);
    EXPECT_EQ(bridge().exchange.model_path(), other) << "the new path is kept although it could not be written";
    // Opening another model empties the GUID guard, and the timer keeps running for the next poll.
    EXPECT_EQ(bridge().exchange.guid_list(), u"");
    EXPECT_TRUE(timer_on());
    EXPECT_FALSE(bridge().exchange.loading_own_model());

    poll();
    // A poll of the absent folder finds nothing to load or select, and the folder is not created
    // by the attempt.
    EXPECT_EQ(fake.calls_to({"load_ifc", "select", "select_many"}), Log{});
    EXPECT_FALSE(std::filesystem::exists(gone));
}

// --- files that can be read but not written -----------------------------------------

// On with GUID.fenwa = g1 taken and File.fenwa naming the open model.
class ReadOnlyFiles : public SyncFailures {
protected:
    void SetUp() override {
        SyncFailures::SetUp();
        load_plugin_with_exchange_folder();
        open_standard_model();
        put_text("File.fenwa", house);
        put_text("GUID.fenwa", g1);
        put_text("Properties.fenwa", u"earlier");
        click_toggle();
        ASSERT_EQ(bridge().exchange.guid_list(), g1);
        ASSERT_EQ(bridge().exchange.model_path(), house);
        // Written again after the switch-on, so each test starts from the known text "earlier"
        // whatever the switch-on wrote there.
        put_text("Properties.fenwa", u"earlier");
    }
};

TEST_F(ReadOnlyFiles, WholeFolderReadOnlyKeepsTheGuardsAndTheEventGoesOn) {
    // With every write refused, the guards still follow the user and the files keep their old
    // content.
    refuse_all_writes();

    fake.log.clear();
    fake.user_selects({id2});
    EXPECT_EQ(bridge().exchange.guid_list(), g2);
    EXPECT_EQ(text_of("GUID.fenwa"), g1);
    EXPECT_EQ(text_of("Properties.fenwa"), u"earlier");
    fake.log.clear();
    poll();
    EXPECT_EQ(fake.count("get_property_sets"), 0) << "a write owed is retried with the text made, not asked again";

    fake.log.clear();
    fake.open_model(other);
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(text_of("File.fenwa"), house);
    EXPECT_TRUE(timer_on());
    // Steps after the failed write still run: GUID.fenwa is applied to the new model.
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select_many", "apply_select_rules", "invalidate"}),
              (Log{lookup(g1), "select_many([11], 2)", "apply_select_rules()", "invalidate()"}));
}

TEST_F(ReadOnlyFiles, UnwritableGuidFileNeverUndoesTheUsersSelection) {
    refuse_writes_to("GUID.fenwa");

    fake.user_selects({id2});
    EXPECT_EQ(bridge().exchange.guid_list(), g2);
    EXPECT_EQ(text_of("GUID.fenwa"), g1);
    // The failed GUID write does not stop the properties of the selected object from being
    // written.
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second") << "properties are written after a failed GUID write";

    // The file's old content is not taken while the list waits to be written.
    for (int i = 0; i < 3; ++i) poll();
    // GUID.fenwa still holds g1, but the guard holds g2 waiting to be written, so polls do not
    // take g1 back and the user's selection stays.
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}), Log{});
    EXPECT_EQ(bridge().exchange.guid_list(), g2);
    EXPECT_EQ(fake.selection, (std::vector<viewer::ObjectId>{id2}));

    // Writable again: the next poll publishes the user's list, and then the
    // external application's next list is taken as usual.
    platform::file_api() = platform::native_file_api();
    poll();
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
    // Publishing the user's own list selects nothing: the list came from the viewer.
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{});
    put_text("GUID.fenwa", g3);
    poll();
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([13], 2)"});
}

TEST_F(ReadOnlyFiles, UnwritableModelFileNeverUndoesTheUsersModel) {
    refuse_writes_to("File.fenwa");
    fake.open_model(other);
    EXPECT_EQ(text_of("File.fenwa"), house);

    for (int i = 0; i < 3; ++i) poll();
    // File.fenwa still names House, but the guard holds the user's model, so polls do not load
    // House over it.
    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{}) << "the old path in File.fenwa is not loaded";
    EXPECT_EQ(fake.loaded_path, other);

    platform::file_api() = platform::native_file_api();
    poll();
    EXPECT_EQ(text_of("File.fenwa"), other);
    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{});
}

TEST_F(ReadOnlyFiles, UnwritableModelFileStillAppliesGuidsAfterTheLoad) {
    refuse_writes_to("File.fenwa");
    put_text("GUID.fenwa", g2);

    fake.log.clear();
    // The load of the other model is reported, and the GUID list g2 is then applied to it although
    // File.fenwa could not be written.
    fake.open_model(other);

    EXPECT_EQ(text_of("File.fenwa"), house);
    EXPECT_EQ(bridge().exchange.model_path(), other);
    EXPECT_EQ(bridge().exchange.guid_list(), g2);
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([12], 2)"});
    EXPECT_TRUE(timer_on());
}

TEST_F(ReadOnlyFiles, UnwritablePropertiesFileSkipsOnlyTheProperties) {
    refuse_writes_to("Properties.fenwa");

    fake.user_selects({id3});
    EXPECT_EQ(text_of("GUID.fenwa"), g3);
    EXPECT_EQ(text_of("Properties.fenwa"), u"earlier");

    put_text("GUID.fenwa", g2);
    fake.log.clear();
    poll();
    // A new list is still applied as usual; only the properties write fails.
    EXPECT_EQ(fake.calls_to({"select", "select_many", "apply_select_rules", "invalidate"}),
              (Log{"select(9002, 0)", "select_many([12], 2)", "apply_select_rules()", "invalidate()"}));
    EXPECT_EQ(text_of("Properties.fenwa"), u"earlier");

    // The object's text is made once; later polls only retry the write.
    fake.log.clear();
    poll();
    // The object's text was made once; later polls retry only the write, and once writes work the
    // same text reaches the file without new property calls.
    EXPECT_EQ(fake.count("get_property_sets"), 0);
    platform::file_api() = platform::native_file_api();
    poll();
    EXPECT_EQ(fake.count("get_property_sets"), 0);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");
}

}  // namespace
}  // namespace bridge_test
