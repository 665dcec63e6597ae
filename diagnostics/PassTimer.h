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

// Called on every slot switch, timer on or off, with the slot that starts, and with -1 when the
// frame's last slot ends; a benchmark times the groups through it. Null removes it.
using PassSlotObserver = void (*)(int slot, void* user);
void SetPassSlotObserver(PassSlotObserver observer, void* user);

}  // namespace zc::diagnostics
