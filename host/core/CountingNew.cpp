// The replacement operators live alone here so that no caller inlines them and meets a free of
// memory it saw coming from new. Every form that allocates is replaced together with the
// deletes that free it: a runtime's own new (a sanitizer's, say) must never meet our delete.
#include "host/core/CountingNew.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zc::host {
namespace {

// The sum of the requested sizes of the blocks now handed out; headers and padding are not
// included.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<bool> counting{false};
// Raised before posix_memalign is tried, so a failed attempt, and each retry after the new handler
// runs, counts as one allocation.
std::atomic<std::int64_t> counted{0};

// Each block starts with its requested size, in a header as wide as its alignment, so delete
// takes back exactly what new counted whatever form of delete the caller uses.
std::size_t HeaderFor(std::size_t alignment) {
  // Never below alignof(std::max_align_t), so the header can hold the stored size and the returned
  // pointer keeps the requested alignment. Alignment 64 gives a 64-byte header, a block of 64 +
  // size bytes, and a caller's pointer 64 bytes in.
  return alignment > alignof(std::max_align_t) ? alignment : alignof(std::max_align_t);
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  const std::size_t header = HeaderFor(alignment);
  void* block = nullptr;
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
  // The header width doubles as posix_memalign's alignment; it is a power of two, since
  // alignof(std::max_align_t) and align_val_t arguments both are.
  if (posix_memalign(&block, header, header + size) != 0) return nullptr;
  auto* bytes = static_cast<unsigned char*>(block) + header;
  // The size sits in the bytes just before the pointer the caller receives.
  reinterpret_cast<std::size_t*>(bytes)[-1] = size;
  liveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  return bytes;
}

void Free(void* pointer, std::size_t alignment) noexcept {
  if (!pointer) return;
  auto* bytes = static_cast<unsigned char*>(pointer);
  // Free must get the same alignment that new used, or it finds the size and the block's start in
  // the wrong place; each delete below passes the alignment of the new form it pairs with.
  const std::size_t size = reinterpret_cast<std::size_t*>(bytes)[-1];
  liveBytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  std::free(bytes - HeaderFor(alignment));
}

// The standard loop of a throwing new: call the installed new handler and try again until memory
// comes, and throw std::bad_alloc once no handler is installed.
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* pointer = Allocate(size, alignment)) return pointer;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

// The alignment of the plain forms, which gives them the smallest header.
constexpr auto kPlain = alignof(std::max_align_t);

}  // namespace

// Only counted is switched; liveBytes is kept at all times.
void CountAllocations(bool on) {
  counting.store(on, std::memory_order_relaxed);
}

std::int64_t AllocationsCounted() {
  return counted.load(std::memory_order_relaxed);
}

// Leaves counting switched on or off as it was.
void ResetAllocationCount() {
  counted.store(0, std::memory_order_relaxed);
}

std::int64_t LiveNewBytes() {
  return liveBytes.load(std::memory_order_relaxed);
}

}  // namespace zc::host

using zc::host::Allocate;
using zc::host::AllocateOrThrow;
using zc::host::Free;
using zc::host::kPlain;

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, kPlain);
}
// The nothrow forms return null on failure without calling the new handler.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept {
  Free(pointer, kPlain);
}
void operator delete[](void* pointer) noexcept {
  Free(pointer, kPlain);
}
// Sized deletes ignore the size, because the header holds the one new recorded.
void operator delete(void* pointer, std::size_t) noexcept {
  Free(pointer, kPlain);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  Free(pointer, kPlain);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer, kPlain);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  Free(pointer, kPlain);
}
void operator delete(void* pointer, std::align_val_t alignment) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
void operator delete[](void* pointer, std::align_val_t alignment) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  Free(pointer, static_cast<std::size_t>(alignment));
}
