// A process's own count of operator new, for the benchmark and the soak: linking
// zc_counting_new replaces the global operator new and delete, so every C++ allocation of the
// process is seen, the plugin's included (it takes operator new from the C++ runtime, which
// yields to this one).
#pragma once

#include <cstdint>

namespace zc::host {

// Counts the allocations made while switched on.
void CountAllocations(bool on);
std::int64_t AllocationsCounted();
void ResetAllocationCount();
// The bytes held through operator new right now.
std::int64_t LiveNewBytes();

}  // namespace zc::host
