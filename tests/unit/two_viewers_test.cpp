// Two viewers of one user share the exchange folder (main.cfg is per user).
// The viewer switched on last holds the exchange of its folder: the others
// on that folder switch off, and a viewer that is off takes nothing from it,
// message 1025 included. The viewers tell each other through their polling
// windows' claims; the other viewer is played here by a claim the headless
// backend reports as another process's window.
#include <gtest/gtest.h>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using Log = std::vector<std::string>;
using Ids = std::vector<viewer::ObjectId>;

// --- the folder's identity, as other programs compute it -----------------------------

struct Spelling {
    const char16_t* a;
    const char16_t* b;
    bool same;
};

TEST(FolderIdentity, IsTheSameForSpellingsOfOneFolderOnly) {
    const Spelling cases[] = {
        {u"C:\\X\\Fenwa", u"c:\\x\\fenwa", true},
        {u"C:\\X\\Fenwa", u"C:\\X\\Fenwa\\", true},
        {u"C:\\X\\Fenwa", u"C:/X/Fenwa", true},
        {u"C:\\X\\Fenwa", u"C:\\X\\.\\Fenwa", true},
        {u"C:\\X\\Fenwa", u"C:\\X\\Y\\..\\Fenwa", true},
        {u"C:\\X\\Fenwa", u"C:\\X\\\\Fenwa", true},
        {u"C:\\X", u"C:\\..\\X", true},   // `..` never takes back the drive
        {u"\\\\srv\\share\\x", u"\\\\SRV\\Share\\x\\", true},
        {u"\\\\srv\\share\\x", u"\\\\srv\\share\\x\\..\\..\\x", true},   // nor the share
        {u"C:\\X\\Fenwa", u"C:\\X\\Fenwa2", false},
        {u"C:\\X\\Fenwa", u"D:\\X\\Fenwa", false},
        {u"C:\\X\\Caf\u00e9", u"C:\\X\\CAF\u00c9", false},   // only ASCII letters fold
        {u"\\\\srv\\share\\x", u"\\\\srv\\other\\x", false},
    };
    for (const Spelling& c : cases)
        EXPECT_EQ(platform::folder_identity(c.a) == platform::folder_identity(c.b), c.same)
            << fake::utf8(std::u16string(c.a)) << " and " << fake::utf8(std::u16string(c.b));
}

// FNV-1a over the normalised path's UTF-16 units, low byte first, as
// docs/protocol.md gives it; the values computed apart from the plug-in.
TEST(FolderIdentity, IsTheHashOfTheNormalisedPathAsDocumented) {
    EXPECT_EQ(platform::folder_identity(u"c:\\x\\fenwa\\"), 0xc211c329aa646437u);
    EXPECT_EQ(platform::folder_identity(u"\\\\srv\\Share\\x"), 0x5e067d128e13513fu);
    EXPECT_EQ(platform::folder_identity(u"C:\\"), 0xec15e89d81b27a4cu);
}

// --- the plug-in among other viewers ---------------------------------------------------

class TwoViewers : public BridgeTest {
protected:
    void tick() { platform::headless::deliver_tick(window()); }
    void message_1025() { EXPECT_TRUE(platform::headless::deliver_message(window(), poll_message)); }
    platform::ExchangeClaim own_claim() const { return platform::headless::state(window()).claim; }
    std::uint64_t folder() const { return platform::folder_identity(exchange_dir()); }
    // Another viewer's window claims `folder` from `since` on and tells this one.
    void other_viewer_claims(std::uint64_t claimed_folder, std::uint64_t since) {
        platform::headless::set_foreign_claims({{claimed_folder, since, 0x7777}});
        platform::headless::deliver_claims_changed(window());
    }
};

TEST_F(TwoViewers, SwitchingOnClaimsTheFolderAndTellsTheOthersSwitchingOffWithdrawsIt) {
    switch_on_over_standard_model();
    EXPECT_EQ(own_claim().folder, folder());
    EXPECT_GT(own_claim().since, 0u);
    EXPECT_EQ(platform::headless::state(window()).claim_changes_told, 1);
    click_toggle();
    EXPECT_EQ(own_claim().folder, 0u);
    EXPECT_EQ(platform::headless::state(window()).claim_changes_told, 2);
}

// The user switches on in the other viewer, over the same folder: this one
// goes off as if its toggle had been clicked, and publishes nothing more.
TEST_F(TwoViewers, AViewerSwitchedOnLaterOverTheSameFolderTakesTheExchange) {
    switch_on_over_standard_model();
    fake.user_selects({id1});
    ASSERT_EQ(text_of("GUID.fenwa"), g1);
    fake.log.clear();

    other_viewer_claims(folder(), own_claim().since + 1);

    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
    EXPECT_FALSE(timer_on());
    EXPECT_EQ(own_claim().folder, 0u);
    EXPECT_EQ(fake.log, Log{"set_button_down(21, 0)"});
    fake.user_selects({id2});
    fake.open_model(other);
    EXPECT_EQ(text_of("GUID.fenwa"), g1) << "published after the exchange was taken";
    EXPECT_EQ(text_of("File.fenwa"), std::nullopt);
}

struct OtherClaim {
    const char* name;
    bool same_folder;
    int since_offset;   // from this viewer's claim
};

class ClaimsThatLeaveTheExchange : public TwoViewers, public ::testing::WithParamInterface<OtherClaim> {};

TEST_P(ClaimsThatLeaveTheExchange, On) {
    switch_on_over_standard_model();
    const OtherClaim& c = GetParam();
    other_viewer_claims(c.same_folder ? folder() : platform::folder_identity(u"D:\\Elsewhere"),
                        own_claim().since + c.since_offset);
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_EQ(own_claim().folder, folder());
    fake.user_selects({id2});
    EXPECT_EQ(text_of("GUID.fenwa"), g2);
}

INSTANTIATE_TEST_SUITE_P(Table, ClaimsThatLeaveTheExchange,
                         ::testing::Values(OtherClaim{"another_folder_later", false, 1},
                                           OtherClaim{"the_same_folder_earlier", true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switched off, this viewer takes nothing from a folder another viewer
// holds, message 1025 included; once that one lets go, 1025 polls again.
TEST_F(TwoViewers, SwitchedOffItTakesNothingFromAFolderAnotherViewerHolds) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    put_text("File.fenwa", other);
    put_text("GUID.fenwa", g1);
    other_viewer_claims(folder(), 5);
    fake.log.clear();

    message_1025();
    EXPECT_EQ(fake.calls_to({"load_ifc", "select_many"}), Log{});
    EXPECT_EQ(fake.loaded_path, house);

    other_viewer_claims(platform::folder_identity(u"D:\\Elsewhere"), 6);
    message_1025();
    EXPECT_EQ(fake.calls_to({"load_ifc"}), Log{"load_ifc(C:\\Models\\Other.ifc)"});
}

// Switching on here takes the exchange from the viewer that held it: this
// one is on, and tells the others so that they switch off.
TEST_F(TwoViewers, SwitchingOnOverAFolderAnotherViewerHoldsTakesIt) {
    load_plugin_with_exchange_folder();
    open_standard_model();
    other_viewer_claims(folder(), 5);
    put_text("GUID.fenwa", g2);
    click_toggle();
    EXPECT_TRUE(bridge().exchange.active());
    EXPECT_EQ(fake.selection, Ids{id2});
    EXPECT_GT(own_claim().since, 5u);
    // The other viewer's answer, switching off, tells this one again: nothing changes.
    other_viewer_claims(0, 0);
    EXPECT_TRUE(bridge().exchange.active());
}

TEST_F(TwoViewers, ChoosingAnotherFolderWhileOnClaimsThatFolder) {
    switch_on_over_standard_model();
    const std::uint64_t since = own_claim().since;
    std::filesystem::create_directories(scratch() / "second");
    platform::headless::answer_folder_dialog(windows_path(scratch() / "second"));
    click_options();
    EXPECT_EQ(own_claim().folder, platform::folder_identity(windows_path(scratch() / "second")));
    EXPECT_GT(own_claim().since, since);
}

// The other viewer switches on while this one is inside its own call: the
// call's work ends as it would, then the exchange goes off, before anything
// else is published.
TEST_F(TwoViewers, ATakeOverInsideAnOwnCallIsHandledOnceItReturns) {
    switch_on_over_standard_model();
    put_text("GUID.fenwa", g1);
    fake.selection_event_inside_calls = true;
    fake.message_loop_inside_calls = [&] {
        fake.message_loop_inside_calls = nullptr;
        other_viewer_claims(folder(), own_claim().since + 1);
        EXPECT_TRUE(bridge().exchange.active()) << "handled inside the call";
    };
    tick();
    EXPECT_EQ(fake.selection, Ids{id1});
    EXPECT_FALSE(bridge().exchange.active());
    EXPECT_FALSE(fake.button(bridge().btn_on_id)->down);
}

}  // namespace
}  // namespace bridge_test
