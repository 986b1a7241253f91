// What the plug-in takes in from the exchange folder at each poll: the model
// named in File.fenwa and the objects named in GUID.fenwa, compared against
// the echo guards.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;

// Builds the log entry the fake records for one look-up, with the GUID converted to UTF-8 so it
// matches the log's text; lookup(g1) gives "calculate_object_id(" plus g1 plus ")".
std::string lookup(const std::u16string& guid) {
    return "calculate_object_id(" + fake::utf8(guid) + ")";
}

// The exchange switched on over the standard model with nothing in the
// exchange folder, so both guards are empty; then a poll per tick.
class Incoming : public BridgeTest {
protected:
    void switch_on() { switch_on_over_standard_model(); }
    // Clearing the log first means calls_to and selection_calls see only what this one poll
    // caused, not the calls made while switching on or by earlier polls.
    void poll() {
        fake.log.clear();
        platform::headless::deliver_tick(window());
    }
    // Keeps only the viewer calls that taking in a request can cause, so an empty result shows
    // that the poll took nothing in.
    Log selection_calls() const {
        return fake.calls_to({"load_ifc", "calculate_object_id", "select", "select_many", "get_property_sets",
                              "apply_select_rules", "invalidate"});
    }
};

// --- GUID.fenwa as the external application may write it -------------------------

struct GuidFile {
    const char* name;
    // The file's exact content, written with put, so byte order marks, zero units and odd lengths
    // reach the plug-in unchanged.
    Bytes bytes;
};

// Prints only the name, so a failing case shows its variant rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const GuidFile& file) {
    return out << file.name;
}

// Every variant holds the list g1 LF g2.
const GuidFile guid_files[] = {
    {"lf", little_endian(g1 + u"\n" + g2)},
    {"cr_lf", little_endian(g1 + u"\r\n" + g2 + u"\r\n")},
    {"mark", mark + little_endian(g1 + u"\n" + g2)},
    {"mark_cr_lf", mark + little_endian(g1 + u"\r\n" + g2 + u"\r\n")},
    {"blank_lines_around", little_endian(u"\n\r\n  " + g1 + u"\n" + g2 + u"\n\n \t\r\n")},
    {"mark_and_blank_lines", mark + little_endian(u"\r\n" + g1 + u"\r\n" + g2 + u"\r\n\r\n")},
    {"zero_unit_ends_the_text", little_endian(g1 + u"\n" + g2) + Bytes{0, 0} + little_endian(u"\n" + g3)},
    {"odd_last_byte", little_endian(g1 + u"\n" + g2) + Bytes{0x0A}},
};

class GuidFileVariants : public Incoming, public ::testing::WithParamInterface<GuidFile> {};

TEST_P(GuidFileVariants, SelectTheSameObjectsAsTheLfList) {
    switch_on();
    put("GUID.fenwa", GetParam().bytes);
    poll();

    // Look-ups, then the selection replaced, the first object's properties,
    // then the viewer's rules and a redraw.
    EXPECT_EQ(selection_calls(), (Log{lookup(g1), lookup(g2), "select(9002, 0)", "select_many([11, 12], 2)",
                                      "get_property_sets(11, null, 0)", "get_property_sets(11, buffer, 1)",
                                      "apply_select_rules()", "invalidate()"}));
    // The guard holds the list in its normalised form, LF-separated with no mark and no blank
    // lines at the ends, whatever line ends or padding the variant used; the echo test below
    // relies on this.
    EXPECT_EQ(bridge().exchange.guid_list(), g1 + u"\n" + g2);
    EXPECT_EQ(fake.selection, (std::vector<viewer::ObjectId>{id1, id2}));
    EXPECT_EQ(text_of("Properties.fenwa"), u"Name = first");
    EXPECT_EQ(bytes_of("GUID.fenwa"), GetParam().bytes) << "the plug-in never rewrites what it reads";
}

// The user's selection publishes g1 LF g2 and sets the guard to it; each variant normalises to
// that same list, so the file counts as the plug-in's own echo and the poll makes no viewer call.
TEST_P(GuidFileVariants, EchoOfTheListThePluginWroteChangesNothing) {
    switch_on();
    fake.user_selects({id1, id2});
    ASSERT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g2);
    put("GUID.fenwa", GetParam().bytes);
    poll();

    EXPECT_EQ(selection_calls(), Log{});
    EXPECT_EQ(bridge().exchange.guid_list(), g1 + u"\n" + g2);
}

INSTANTIATE_TEST_SUITE_P(Files, GuidFileVariants, ::testing::ValuesIn(guid_files),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Incoming, OwnSelectionReportedInsideSelectManyIsNotTakenAgain) {
    switch_on();
    // The fake raises the selection event during select_many, so the plug-in publishes the list
    // while it is still applying it; the guard then equals the file, and the second poll has
    // nothing to take.
    fake.selection_event_inside_calls = true;
    put_text("GUID.fenwa", g1 + u"\r\n" + g2 + u"\r\n");
    poll();
    ASSERT_EQ(fake.count("select_many"), 1);
    // The viewer reported the selection: the plug-in wrote it back itself.
    EXPECT_EQ(text_of("GUID.fenwa"), g1 + u"\n" + g2);

    poll();
    EXPECT_EQ(selection_calls(), Log{});
}

// --- the lines of GUID.fenwa ---------------------------------------------------------

struct GuidLines {
    const char* name;
    std::u16string text;
    // The strings expected to be passed to calculate_object_id, in order, after the text's ends
    // are trimmed; inner lines keep their blanks.
    std::vector<std::u16string> looked_up;
    // The single select_many entry expected; look-ups that match no known object show as 404 in
    // it.
    std::string selected;
};

std::ostream& operator<<(std::ostream& out, const GuidLines& lines) {
    return out << lines.name;
}

class GuidFileLines : public Incoming, public ::testing::WithParamInterface<GuidLines> {};

// Only the start and end of the whole text are trimmed. In spaces_inside_the_ends_stay, the two
// leading spaces and the final tab go, but the space before the LF and the one after it stay,
// giving g1 + " " and " " + g2, neither of which is found.
TEST_P(GuidFileLines, ArePassedOnAsWrittenExceptAtBothEnds) {
    const GuidLines& c = GetParam();
    switch_on();
    put_text("GUID.fenwa", c.text);
    poll();

    Log expected;
    for (const std::u16string& guid : c.looked_up) expected.push_back(lookup(guid));
    EXPECT_EQ(fake.calls_to({"calculate_object_id"}), expected);
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{c.selected});
}

// In lone_cr_is_removed_inside_a_line a CR with no LF after it is not a line break: it is dropped,
// joining g1 and g2 into one string that matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuidFileLines,
    ::testing::Values(
        GuidLines{"empty_inner_line_is_an_empty_guid", g1 + u"\n\n" + g2, {g1, u"", g2},
                  "select_many([11, 404, 12], 2)"},
        GuidLines{"empty_inner_line_between_cr_lf", g1 + u"\r\n\r\n" + g2, {g1, u"", g2},
                  "select_many([11, 404, 12], 2)"},
        GuidLines{"spaces_on_an_inner_line_stay", g1 + u"\n  " + g2 + u"  \n" + g3, {g1, u"  " + g2 + u"  ", g3},
                  "select_many([11, 404, 13], 2)"},
        GuidLines{"spaces_inside_the_ends_stay", u"  " + g1 + u" \n " + g2 + u"\t", {g1 + u" ", u" " + g2},
                  "select_many([404, 404], 2)"},
        GuidLines{"lone_cr_is_removed_inside_a_line", g1 + u"\r" + g2, {g1 + g2}, "select_many([404], 2)"},
        GuidLines{"one_guid", g3, {g3}, "select_many([13], 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Incoming, EmptiedGuidFileEmptiesTheGuardAndKeepsTheSelection) {
    switch_on();
    put_text("GUID.fenwa", g1);
    poll();
    ASSERT_EQ(fake.selection, std::vector<viewer::ObjectId>{id1});

    // The first put of g1 in each round resets the guard to g1: in the first round it equals the
    // guard and changes nothing; in the second it follows an emptied guard and is applied again.
    // Either way, each emptied text is compared with a guard of g1, and a blank-only text counts
    // as empty.
    for (const std::u16string emptied : {u"", u" \r\n\t "}) {
        put_text("GUID.fenwa", g1);
        poll();
        put_text("GUID.fenwa", emptied);
        poll();
        EXPECT_EQ(bridge().exchange.guid_list(), u"");
        EXPECT_EQ(selection_calls(), Log{});
        EXPECT_EQ(fake.selection, std::vector<viewer::ObjectId>{id1});
    }
    // With the guard empty, the same list again is taken as new.
    put_text("GUID.fenwa", g1);
    poll();
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([11], 2)"});
}

// A missing file is not read as an empty one: the guard keeps g1, the list the user's selection
// published, unlike the emptied case above.
TEST_F(Incoming, MissingGuidFileChangesNothing) {
    switch_on();
    fake.user_selects({id1});
    std::filesystem::remove(exchange_folder() / "GUID.fenwa");
    poll();
    EXPECT_EQ(selection_calls(), Log{});
    EXPECT_EQ(bridge().exchange.guid_list(), g1);
}

// --- File.fenwa ----------------------------------------------------------------------

TEST_F(Incoming, ModelFileNamingTheOpenModelUpdatesTheGuardAndReadsGuidsInTheSamePoll) {
    switch_on();
    // The mark, the leading space and the CR LF are removed before the text is compared with
    // house, so this names the open model: nothing is loaded and GUID.fenwa is handled in the same
    // poll.
    put("File.fenwa", mark + little_endian(u" " + house + u"\r\n"));
    put_text("GUID.fenwa", g2);
    poll();

    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{});
    EXPECT_EQ(bridge().exchange.model_path(), house);
    EXPECT_EQ(fake.calls_to({"select_many"}), Log{"select_many([12], 2)"});
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
}

// The parameter decides when the fake reports the load as finished: during load_ifc itself, or
// only when finish_load is called.
class ModelFileNamingAnotherModel : public Incoming, public ::testing::WithParamInterface<fake::LoadReport> {};

TEST_P(ModelFileNamingAnotherModel, LoadsItSkipsGuidsAndAppliesThemAfterTheLoad) {
    switch_on();
    fake.load_report = GetParam();
    const Bytes model_file = mark + little_endian(other + u"\r\n");
    put("File.fenwa", model_file);
    put_text("GUID.fenwa", g2);
    poll();

    ASSERT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Other.ifc)"});
    EXPECT_EQ(bridge().exchange.model_path(), other);
    // With a late report the poll stops after load_ifc. The timer is off and the loading flag
    // stays set until finish_load, which then applies GUID.fenwa. With a report inside the call
    // the look-ups already happen during the poll, so the check after this block holds in both
    // cases.
    if (GetParam() == fake::LoadReport::on_demand) {
        EXPECT_EQ(fake.calls_to({"calculate_object_id", "select_many"}), Log{}) << "GUID.fenwa waits for the load";
        EXPECT_TRUE(bridge().exchange.loading_own_model());
        EXPECT_FALSE(timer_on());
        fake.finish_load();
    }
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select_many"}),
              (Log{lookup(g2), "select_many([12], 2)"}));
    EXPECT_FALSE(bridge().exchange.loading_own_model());
    EXPECT_TRUE(timer_on());
    // The file must stay byte for byte as written, mark and CR LF included: the plug-in does not
    // answer its own requested load by publishing it.
    EXPECT_EQ(bytes_of("File.fenwa"), model_file) << "a requested load is not published";

    // Both guards now hold the files' contents, other and g2, so this poll finds nothing that
    // differs from them.
    poll();   // nothing new any more
    EXPECT_EQ(selection_calls(), Log{});
}

INSTANTIATE_TEST_SUITE_P(Reports, ModelFileNamingAnotherModel,
                         ::testing::Values(fake::LoadReport::inside_call, fake::LoadReport::on_demand),
                         [](const auto& info) {
                             return info.param == fake::LoadReport::inside_call ? "inside_load_ifc" : "later";
                         });

struct ModelFileCase {
    const char* name;
    std::u16string text;
    bool loads;
};

std::ostream& operator<<(std::ostream& out, const ModelFileCase& c) {
    return out << c.name;
}

class ModelFileText : public Incoming, public ::testing::WithParamInterface<ModelFileCase> {};

// The comparison is exact, with no case folding and no slash conversion, so those variants load; a
// text of blanks and line breaks only counts as no request.
TEST_P(ModelFileText, IsComparedExactlyWithTheOpenModel) {
    switch_on();
    put_text("File.fenwa", GetParam().text);
    poll();
    EXPECT_EQ(fake.count("load_ifc"), GetParam().loads ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFileText,
    ::testing::Values(ModelFileCase{"same_path", house, false},
                      ModelFileCase{"differs_only_in_case", u"c:\\models\\HOUSE.IFC", true},
                      ModelFileCase{"blanks_and_line_breaks_only", u" \r\n\t", false},
                      ModelFileCase{"slashes_instead_of_backslashes", u"C:/Models/House.ifc", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a model file on a drive or a share goes to the viewer. Anything else
// is taken like a path the viewer refused: it stays the guard, nothing is
// loaded, and the same poll goes on to GUID.fenwa.
class ModelFileKinds : public Incoming, public ::testing::WithParamInterface<ModelFileCase> {};

TEST_P(ModelFileKinds, OnlyDriveAndSharePathsAreLoaded) {
    switch_on();
    // The CR LF is added to show that the text is trimmed before its kind is checked, and that
    // model_path then holds it without the line break.
    put_text("File.fenwa", GetParam().text + u"\r\n");
    put_text("GUID.fenwa", g2);
    poll();
    if (GetParam().loads) {
        EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(" + fake::utf8(GetParam().text) + ")"});
        return;
    }
    EXPECT_EQ(fake.count("load_ifc"), 0);
    EXPECT_EQ(bridge().exchange.model_path(), GetParam().text);
    EXPECT_EQ(fake.selection, std::vector<viewer::ObjectId>{id2}) << "GUID.fenwa is read in the same poll";
    EXPECT_TRUE(timer_on());
    // The refused path equals the guard, so a second poll does not ask the viewer for it again.
    poll();
    EXPECT_EQ(fake.count("load_ifc"), 0) << "not asked for again";
}

// The cases that load are drive paths, UNC shares and the long UNC form; pipes, devices,
// GLOBALROOT paths, reserved device names such as nul and relative paths are refused before any
// load_ifc call.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelFileKinds,
    ::testing::Values(ModelFileCase{"drive", u"D:\\Models\\Site.ifc", true},
                      ModelFileCase{"share", u"\\\\server\\models\\Site.ifc", true},
                      ModelFileCase{"long_share", u"\\\\?\\UNC\\server\\models\\Site.ifc", true},
                      ModelFileCase{"pipe", u"\\\\.\\pipe\\fenwa", false},
                      ModelFileCase{"serial_port", u"\\\\.\\COM1", false},
                      ModelFileCase{"globalroot", u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.ifc", false},
                      ModelFileCase{"reserved_name", u"C:\\Models\\nul.ifc", false},
                      ModelFileCase{"relative", u"Models\\Site.ifc", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Incoming, AfterEveryModelLoadGuidFileIsAppliedEvenTheListThePluginWrote) {
    switch_on();
    fake.user_selects({id1});
    ASSERT_EQ(text_of("GUID.fenwa"), g1);

    fake.log.clear();
    // Although the guard already holds g1, the list the plug-in wrote itself, every model load
    // makes the plug-in apply GUID.fenwa again.
    fake.open_model(other);   // the user opens another model
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}),
              (Log{lookup(g1), "select(9002, 0)", "select_many([11], 2)"}));

    // The same holds after a load the external application asked for. Clearing the log after the
    // poll leaves only the calls made when finish_load reports the load.
    fake.load_report = fake::LoadReport::on_demand;
    put_text("File.fenwa", house);   // the external application asks for one
    poll();
    fake.log.clear();
    fake.finish_load();
    EXPECT_EQ(fake.calls_to({"calculate_object_id", "select", "select_many"}),
              (Log{lookup(g1), "select(9002, 0)", "select_many([11], 2)"}));
}

}  // namespace
}  // namespace bridge_test
