// What the headless backend records of the core's calls, as plain values:
// kept by the backend (headless_state.h) and handed to the tests as they are
// (tests/headless). Nothing in the product's layers may include it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform::headless {

// What the core set on a window of this backend.
struct WindowRecord {
    WindowSpec spec;
    std::u16string caption;
    int left = 0;
    int top = 0;
    std::uint32_t color = 0;
    bool timer_enabled = false;
    unsigned timer_interval = 0;
    ExchangeClaim claim;        // as other windows read it
    int claim_changes_told = 0;   // how often it told the others that its claim changed
};

// One call of the folder dialog.
struct FolderDialogCall {
    WindowHandle owner;
    std::u16string preset;
};

}  // namespace platform::headless
