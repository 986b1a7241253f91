// A publish of GUID.fenwa or File.fenwa that fails because the external
// application holds the file. The plug-in writes it again at a later poll,
// so that the file's old content never undoes the user's selection or
// model; but when the external application has written the file since the
// write failed, its content is a newer request: it is applied, and the
// plug-in's older write is dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;

const std::u16string third = u"C:\\Models\\Third.ifc";

// Files the external application holds: opened without sharing, every
// open fails; opened with read sharing, only writes fail. Either way the
// system refuses to replace a held file, which is how the plug-in writes.
enum class Hold { no_sharing, read_sharing };

struct Held {
    std::set<std::u16string> names;
    Hold hold = Hold::no_sharing;
};
Held held;

bool is_held(const std::u16string& path) {
    for (const std::u16string& name : held.names)
        if (path.ends_with(u"\\" + name)) return true;
    return false;
}

std::FILE* open_unless_held(const std::u16string& path, const char* mode) {
    const bool writing = std::strchr(mode, 'w') != nullptr;
    if (is_held(path) && (writing || held.hold == Hold::no_sharing)) return nullptr;
    return platform::native_file_api().open(path, mode);
}

bool replace_unless_held(const std::u16string& from, const std::u16string& to) {
    return !is_held(to) && platform::native_file_api().replace(from, to);
}

enum class File { guid_list, model };

struct HeldCase {
    const char* name;
    File file;
    Hold hold;
    bool external_writes_while_held;   // a newer request written through the holder's own handle
};

std::ostream& operator<<(std::ostream& out, const HeldCase& c) {
    return out << c.name;
}

class HeldFileTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        held = {};
        platform::file_api().open = open_unless_held;
        platform::file_api().replace = replace_unless_held;
    }
    void tick() { platform::headless::deliver_tick(window()); }
    void hold(const char16_t* name, Hold how) { held = {{name}, how}; }
    void release() { held = {}; }
};

class HeldFiles : public HeldFileTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldFiles, TheRetriedWriteNeverOverwritesANewerRequest) {
    const HeldCase& c = GetParam();
    switch_on_over_standard_model();
    fake.open_model(house);   // published: the plug-in knows what File.fenwa holds
    put_text("GUID.fenwa", g1);
    tick();
    ASSERT_EQ(fake.selection, Ids{id1});
    ASSERT_EQ(text_of("File.fenwa"), house);

    // The user acts while the file is held: the publish fails.
    if (c.file == File::guid_list) {
        hold(u"GUID.fenwa", c.hold);
        fake.user_selects({id2});
    } else {
        hold(u"File.fenwa", c.hold);
        fake.open_model(other);
    }
    tick();   // still held: the retry fails too
    if (c.external_writes_while_held) put_text(c.file == File::guid_list ? "GUID.fenwa" : "File.fenwa",
                                               c.file == File::guid_list ? g3 : third);
    release();
    fake.log.clear();
    tick();

    if (c.file == File::guid_list) {
        if (c.external_writes_while_held) {
            EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([13], 2)"}) << "the newer request is applied";
            EXPECT_EQ(text_of("GUID.fenwa"), g3) << "and not overwritten";
            EXPECT_EQ(text_of("Properties.fenwa"), u"Name = third");
        } else {
            EXPECT_EQ(fake.calls_to({"select_many"}), Log{}) << "the old list must not undo the user's selection";
            EXPECT_EQ(text_of("GUID.fenwa"), g2);
            EXPECT_EQ(fake.selection, Ids{id2});
        }
    } else {
        if (c.external_writes_while_held) {
            EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Third.ifc)"}) << "the newer request is loaded";
            EXPECT_EQ(text_of("File.fenwa"), third) << "and not overwritten";
            EXPECT_EQ(fake.loaded_path, third);
        } else {
            EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{}) << "the old path must not undo the user's model";
            EXPECT_EQ(text_of("File.fenwa"), other);
            EXPECT_EQ(fake.loaded_path, other);
        }
    }
    EXPECT_TRUE(timer_on());

    // Nothing is left pending: the next polls change nothing.
    const std::optional<Bytes> guid_file = bytes_of("GUID.fenwa"), model_file = bytes_of("File.fenwa");
    fake.log.clear();
    tick();
    tick();
    EXPECT_EQ(fake.calls_to({"select_many", "load_ifc"}), Log{});
    EXPECT_EQ(bytes_of("GUID.fenwa"), guid_file);
    EXPECT_EQ(bytes_of("File.fenwa"), model_file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldFiles,
    ::testing::Values(
        // name, file, how it is held, the external application writes a newer request meanwhile
        HeldCase{"guid_list_held_unchanged", File::guid_list, Hold::no_sharing, false},
        HeldCase{"guid_list_held_and_rewritten", File::guid_list, Hold::no_sharing, true},
        HeldCase{"guid_list_read_shared_unchanged", File::guid_list, Hold::read_sharing, false},
        HeldCase{"guid_list_read_shared_and_rewritten", File::guid_list, Hold::read_sharing, true},
        HeldCase{"model_held_unchanged", File::model, Hold::no_sharing, false},
        HeldCase{"model_held_and_rewritten", File::model, Hold::no_sharing, true},
        HeldCase{"model_read_shared_unchanged", File::model, Hold::read_sharing, false},
        HeldCase{"model_read_shared_and_rewritten", File::model, Hold::read_sharing, true}),
    [](const auto& info) { return std::string(info.param.name); });

// GUID.fenwa was not there when the exchange started: what it held is
// known (nothing). The external application creates it, holds it and writes
// a list into it while the user selects; the list is a newer request than
// the user's selection, whose write failed, and wins once the file is free.
class FileThatWasNotThere : public HeldFileTest, public ::testing::WithParamInterface<Hold> {};

TEST_P(FileThatWasNotThere, GetsAListThatIsANewerRequestThanTheUsersFailedWrite) {
    switch_on_over_standard_model();   // over an empty folder
    ASSERT_EQ(text_of("GUID.fenwa"), std::nullopt);
    hold(u"GUID.fenwa", GetParam());
    fake.user_selects({id2});
    put_text("GUID.fenwa", g3);   // through the holder's own handle
    release();
    fake.log.clear();
    tick();
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([13], 2)"});
    EXPECT_EQ(text_of("GUID.fenwa"), g3) << "the user's older selection overwrote the newer list";
}

INSTANTIATE_TEST_SUITE_P(Holds, FileThatWasNotThere, ::testing::Values(Hold::no_sharing, Hold::read_sharing),
                         [](const auto& info) { return info.param == Hold::no_sharing ? "no_sharing" : "read_sharing"; });

// The request written while the file was held is the same list the
// external application wrote before: nothing tells the two apart, and the
// user's newer selection is written.
TEST_F(HeldFileTest, ARequestEqualToTheOldContentCannotBeToldApartAndTheUsersSelectionIsWritten) {
    switch_on_over_standard_model();
    put_text("GUID.fenwa", g1);
    tick();
    hold(u"GUID.fenwa", Hold::no_sharing);
    fake.user_selects({id2});
    put_text("GUID.fenwa", g1 + u"\r\n");   // normalised, the same list
    release();
    tick();
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
    EXPECT_EQ(fake.selection, Ids{id2});
}

// Held already when the exchange was switched on: the plug-in has never
// seen the file, so it cannot tell whether the external application wrote
// it meanwhile. The user's choice, the newest it knows of, is written.
TEST_F(HeldFileTest, WhatTheFileHeldIsUnknownAndTheUsersSelectionIsWritten) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("GUID.fenwa", g1);
    hold(u"GUID.fenwa", Hold::no_sharing);
    click_toggle();
    ASSERT_EQ(fake.count("select_many"), 0);
    fake.user_selects({id2});
    release();
    tick();
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
    EXPECT_EQ(fake.selection, Ids{id2});
}

// A newer request written while held, then a second selection of the
// user that fails as well. When the file can be read at that failure, the
// request is older than the user's selection, which is written. When it
// cannot, the request counts as written since the first failure and wins.
struct SecondFailure {
    const char* name;
    Hold hold;
    bool request_wins;
};

std::ostream& operator<<(std::ostream& out, const SecondFailure& c) {
    return out << c.name;
}

class SecondFailedWrites : public HeldFileTest, public ::testing::WithParamInterface<SecondFailure> {};

TEST_P(SecondFailedWrites, CompareWithWhatTheFileHeldAtTheLastFailureThatCouldReadIt) {
    switch_on_over_standard_model();
    put_text("GUID.fenwa", g1);
    tick();
    hold(u"GUID.fenwa", GetParam().hold);
    fake.user_selects({id2});
    put_text("GUID.fenwa", g3);   // the external application's request
    fake.user_selects({no_guid_id, id1});
    release();
    fake.log.clear();
    tick();
    if (GetParam().request_wins) {
        EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([13], 2)"});
        EXPECT_EQ(text_of("GUID.fenwa"), g3);
    } else {
        EXPECT_EQ(fake.calls_to({"select_many"}), Log{});
        EXPECT_EQ(text_of("GUID.fenwa"), g1);
        EXPECT_EQ(fake.selection, (Ids{no_guid_id, id1}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SecondFailedWrites,
                         ::testing::Values(SecondFailure{"readable_at_the_second", Hold::read_sharing, false},
                                           SecondFailure{"unreadable_at_the_second", Hold::no_sharing, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Properties.fenwa held while the user selects: once it is free, the next
// poll writes the properties of the user's selection, also when GUID.fenwa
// was held with it; they never stay those of the object before.
struct HeldProperties {
    const char* name;
    std::set<std::u16string> held;
};

std::ostream& operator<<(std::ostream& out, const HeldProperties& c) {
    return out << c.name;
}

class HeldPropertiesFile : public HeldFileTest, public ::testing::WithParamInterface<HeldProperties> {};

TEST_P(HeldPropertiesFile, IsWrittenForTheUsersSelectionOnceFree) {
    switch_on_over_standard_model();
    fake.user_selects({id1});
    ASSERT_EQ(text_of("Properties.fenwa"), u"Name = first");
    held = {GetParam().held, Hold::no_sharing};
    fake.user_selects({id2, id3});
    tick();   // still held
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
    release();
    tick();
    EXPECT_EQ(text_of("GUID.fenwa"), g2 + u"\n" + g3);
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = second");

    // Written once: later polls leave it alone.
    const std::filesystem::path properties = exchange_folder() / "Properties.fenwa";
    std::filesystem::remove(properties);
    tick();
    EXPECT_FALSE(std::filesystem::exists(properties));
}

INSTANTIATE_TEST_SUITE_P(Table, HeldPropertiesFile,
                         ::testing::Values(HeldProperties{"properties_alone", {u"Properties.fenwa"}},
                                           HeldProperties{"with_the_guid_list", {u"Properties.fenwa", u"GUID.fenwa"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A model opened meanwhile: the pending properties were those of an object
// of the model before, and are not written for the new one.
TEST_F(HeldFileTest, PropertiesPendingForAClosedModelAreDropped) {
    switch_on_over_standard_model();
    held = {{u"Properties.fenwa", u"GUID.fenwa"}, Hold::no_sharing};
    fake.user_selects({id2});
    release();
    fake.open_model(other);   // GUID.fenwa was never written: nothing to apply
    ASSERT_EQ(fake.count("select_many"), 0);
    const std::filesystem::path properties = exchange_folder() / "Properties.fenwa";
    std::filesystem::remove(properties);
    tick();
    EXPECT_FALSE(std::filesystem::exists(properties));
}

}  // namespace
}  // namespace bridge_test
