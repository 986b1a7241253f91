// The memory the plug-in keeps between polls. While a huge list stays in
// GUID.fenwa every poll reads the file whole again, and keeps the memory for
// it instead of taking it afresh each time; once the file is small again
// that memory goes back, and what only an apply needs goes back after it.
// Measured as the heap the sanitizer's allocator holds for the process.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/working_memory.h"
#include "bridge_fixture.h"

#if defined(FENWA_SANITIZE_ADDRESS)
// The sanitizer runtime's count of the bytes its allocator hands out now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace bridge_test {
namespace {

double heap_mb() {
#if defined(FENWA_SANITIZE_ADDRESS)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

class ScratchMemory : public BridgeTest {
protected:
    void SetUp() override {
#if !defined(FENWA_SANITIZE_ADDRESS)
        GTEST_SKIP() << "measures the heap through AddressSanitizer's allocator";
#endif
        BridgeTest::SetUp();
    }
    void tick() { platform::headless::deliver_tick(window()); }
    // The fake's call log and selection, memory and all: they are the fake's, not the plug-in's.
    void forget_fake_memory() {
        std::vector<std::string>().swap(fake.log);
        fake.selection.shrink_to_fit();
    }
};

TEST_F(ScratchMemory, AHugeListKeepsItsReadMemoryWhileItStaysAndGivesItBackAfter) {
    switch_on_over_standard_model();
    std::u16string huge;
    for (int line = 0; line < 200'000; ++line) huge += g1 + u"\r\n";
    const double huge_mb = static_cast<double>(huge.size() * sizeof(char16_t)) / (1024.0 * 1024.0);   // 9.2 MB
    put_text("GUID.fenwa", huge);
    tick();   // applied
    ASSERT_EQ(fake.selection.size(), 200'000u);
    huge.clear();
    huge.shrink_to_fit();
    forget_fake_memory();
    const double after_apply = heap_mb();

    tick();   // nothing new: the file is read whole and compared
    forget_fake_memory();
    const double first_idle = heap_mb();
    EXPECT_GT(first_idle - after_apply, 0.9 * huge_mb) << "the read memory was not kept for the next poll";
    for (int poll = 0; poll < 3; ++poll) tick();
    forget_fake_memory();
    EXPECT_NEAR(heap_mb(), first_idle, 0.5) << "polls of the same huge file took or gave memory";

    put_text("GUID.fenwa", g2);
    tick();   // a small list is applied
    tick();
    EXPECT_EQ(fake.selection, (std::vector<viewer::ObjectId>{id2}));
    forget_fake_memory();
    // Both the guard and the read buffer of the huge list are gone.
    EXPECT_LT(heap_mb(), first_idle - 1.8 * huge_mb) << "memory of the huge list is still held";
}

// The working memory's rule, event by event: a buffer above 8 MiB stays while
// each event handles a huge list, and goes back at the end of the first event
// that handles none; a smaller one always stays.
struct KeptCase {
    const char* name;
    std::size_t buffer_bytes;           // what the first event filled the ANSI list with
    std::vector<std::size_t> noted;     // each event's list, as noted (0: the event handled none)
    bool kept;                          // the buffer's memory is still held after them
};

std::ostream& operator<<(std::ostream& out, const KeptCase& c) {
    return out << c.name;
}

class WorkingMemoryKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(WorkingMemoryKept, LargeBuffersStayWhileHugeListsComeAndGoBackAtTheFirstEventWithout) {
    const KeptCase& c = GetParam();
    WorkingMemory memory;
    memory.guid_list_ansi.assign(c.buffer_bytes, 'G');
    for (std::size_t bytes : c.noted) {
        if (bytes != 0) memory.note_use(bytes);
        memory.event_ended();
    }
    EXPECT_EQ(memory.guid_list_ansi.capacity() >= c.buffer_bytes, c.kept);
}

constexpr std::size_t mib = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Events, WorkingMemoryKept,
    ::testing::Values(KeptCase{"huge_list_stays_after_its_event", 9 * mib, {9 * mib}, true},
                      KeptCase{"huge_lists_in_a_row_keep_it", 9 * mib, {9 * mib, 9 * mib, 12 * mib}, true},
                      KeptCase{"an_idle_event_gives_it_back", 9 * mib, {9 * mib, 0}, false},
                      KeptCase{"a_small_list_gives_it_back", 9 * mib, {9 * mib, mib}, false},
                      KeptCase{"a_list_just_above_the_limit_is_huge", 9 * mib, {8 * mib + 1}, true},
                      KeptCase{"a_list_at_the_limit_is_not", 9 * mib, {8 * mib}, false},
                      KeptCase{"a_buffer_just_above_the_limit_goes_back", 8 * mib + 1, {0}, false},
                      KeptCase{"a_buffer_at_the_limit_stays", 8 * mib, {0, 0}, true},
                      KeptCase{"a_small_buffer_stays_through_idle_events", mib, {mib, 0, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge_test
