// GPU time of each group of frame passes, reported on standard error every 30 frames when the
// process was started with FX_PASS_TIMES set (to any value).
#pragma once

namespace zc::diagnostics {

constexpr int kPassSlots = 8;

// Ends the open slot's query and starts slot k's; nothing when the timer is off.
void PassTimerSlot(int slot);
// Ends the open query, adds every issued result and prints the averages every 30th frame.
void PassTimerReport();
bool PassTimerOn();

}  // namespace zc::diagnostics
