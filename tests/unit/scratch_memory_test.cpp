// The memory the plug-in keeps between polls. While a huge list stays in
// GUID.fenwa every poll reads the file whole again, and keeps the memory for
// it instead of taking it afresh each time; once the file is small again
// that memory goes back, and what only an apply needs goes back after it.
// Measured as the heap the sanitizer's allocator holds for the process.
#include <gtest/gtest.h>

#include <cstddef>

#include "bridge_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator hands out now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace bridge_test {
namespace {

double heap_mb() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

class ScratchMemory : public BridgeTest {
protected:
    void SetUp() override {
#if !defined(__SANITIZE_ADDRESS__)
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

}  // namespace
}  // namespace bridge_test
