// Ten thousand polls of a running exchange, as a long session of the viewer
// would deliver them: the external application rewrites GUID.fenwa and
// File.fenwa now and then, and message 1025 and timer ticks poll in between.
// Every changed file is acted on once, every unchanged one not at all, and
// under AddressSanitizer nothing leaks.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "bridge_fixture.h"

#if defined(FENWA_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#define FENWA_LEAK_CHECK 1
#endif

namespace bridge_test {
namespace {

using Ids = std::vector<viewer::ObjectId>;

constexpr int poll_count = 10000;
const std::u16string unknown_guid = u"0000000000000000000000";

// What the external application writes, and what the viewer must select.
struct GuidFile {
    Bytes bytes;
    Ids selection;
};

std::vector<GuidFile> guid_files() {
    return {
        {little_endian(g1), {id1}},
        {mark + little_endian(g1 + u"\r\n" + g2 + u"\r\n"), {id1, id2}},
        {little_endian(u"\n" + g2 + u"\n" + g3 + u"\n" + unknown_guid + u" \n"), {id2, id3, unknown_id}},
        {mark + little_endian(g3), {id3}},
    };
}

// The exchange folder of the soak, on tmpfs when the system has one: on a
// disk file system every truncating rewrite waits for the disk at its close,
// which would measure the disk ten thousand times instead of the plug-in.
class QuickFolder {
public:
    QuickFolder() {
        const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fenwa-soak-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~QuickFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::filesystem::path path;
};

class PollSoak : public BridgeTest {
protected:
    void put_soak(const char* name, const Bytes& bytes) const { put_file(folder.path / name, bytes); }
    QuickFolder folder;
};

TEST_F(PollSoak, TenThousandPollsActOnEachChangeOnceAndLeakNothing) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(folder.path.empty());
    load_plugin();
    platform::headless::answer_folder_dialog(windows_path(folder.path));
    click_options();
    ASSERT_EQ(bridge().exchange_dir, windows_path(folder.path));
    open_standard_model();
    fake.load_report = fake::LoadReport::inside_call;
    put_soak("File.fenwa", little_endian(house));
    click_toggle();
    ASSERT_TRUE(bridge().exchange.active());

    const std::vector<GuidFile> lists = guid_files();
    const std::u16string models[] = {other, house};
    std::size_t last_list = 0;
    int guid_changes = 0, model_changes = 0, unexpected = 0;
    std::ostringstream first_failure;

    for (int i = 0; i < poll_count; ++i) {
        fake.log.clear();
        const int step = i % 4;
        if (step == 0) {   // a new list, taken by message 1025
            last_list = static_cast<std::size_t>(i / 4) % lists.size();
            put_soak("GUID.fenwa", lists[last_list].bytes);
            ++guid_changes;
            platform::headless::deliver_message(window(), 1025);
        } else if (step == 2) {   // another model, taken at a tick; GUID.fenwa is applied to it
            put_soak("File.fenwa", little_endian(models[(i / 4) % 2]));
            ++model_changes;
            platform::headless::deliver_tick(window());
        } else if (step == 1) {   // nothing changed
            platform::headless::deliver_tick(window());
        } else {
            platform::headless::deliver_message(window(), 1025);
        }

        const int loads = fake.count("load_ifc");
        const int selections = fake.count("select_many");
        const bool as_expected = loads == (step == 2 ? 1 : 0) && selections == (step % 2 == 0 ? 1 : 0) &&
                                 fake.selection == lists[last_list].selection && timer_on() &&
                                 !bridge().exchange.loading_own_model();
        if (!as_expected && unexpected++ == 0)
            first_failure << "poll " << i << " (step " << step << "): " << loads << " loads, " << selections
                          << " selections, " << fake.selection.size() << " objects selected";
    }

    EXPECT_EQ(unexpected, 0) << first_failure.str();
    EXPECT_EQ(guid_changes, poll_count / 4);
    EXPECT_EQ(model_changes, poll_count / 4);
    EXPECT_EQ(fake.selection, lists[last_list].selection) << "the viewer shows the last list";
    EXPECT_EQ(bridge().exchange.model_path(), models[((poll_count - 1) / 4) % 2]);
    EXPECT_EQ(fake.loaded_path, bridge().exchange.model_path());

    click_toggle();
    EXPECT_FALSE(timer_on());
#ifdef FENWA_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks (see its report above)";
#endif
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 60.0) << "a poll should take well under a millisecond";
}

}  // namespace
}  // namespace bridge_test
