// The replacement operators live alone here so that no caller inlines them and meets a free of
// memory it saw coming from new.
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> counted{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace zc::bench {

void CountAllocations(bool on) {
  counting = on;
}

std::int64_t AllocationsCounted() {
  return counted;
}

void ResetAllocationCount() {
  counted = 0;
}

}  // namespace zc::bench
