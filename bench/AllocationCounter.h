// Counts every operator new of the process (the plugin's included), in all its forms, while
// switched on.
#pragma once

#include <cstdint>

namespace zc::bench {

void CountAllocations(bool on);
std::int64_t AllocationsCounted();
void ResetAllocationCount();

}  // namespace zc::bench
