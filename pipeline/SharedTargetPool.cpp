/*
 * Keeps a process-wide list of RGBA8 targets keyed by GL context and size, with reference counts,
 * so instances of one size on one context share a target. Acquire keeps the holder's entry, else
 * takes any matching entry, else makes one. Release frees an entry when its count reaches 0.
 * Entries of a retired context get a null context, so they never match again but live until
 * released.
 */
#include <algorithm>
#include <vector>

#include "pipeline/RenderTarget.h"
#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/Immortal.h"
#include "plugin/ffgl/Platform.h"

namespace zc {

namespace {
// Process-wide, touched only from the host's render thread.
std::vector<SharedTarget*>& ThePool() {
  static ffglex::Immortal<std::vector<SharedTarget*>> pool;
  return pool.Get();
}

// A destroyed context's targets, still held by its instances, are never given out on the new
// context that got its handle.
void ForgetContextTargets(void* context) {
  for (SharedTarget* entry : ThePool())
    if (entry->context == context) entry->context = nullptr;
}

bool Matches(const SharedTarget& entry, void* context, unsigned width, unsigned height) {
  return entry.context == context && entry.width == width && entry.height == height &&
         entry.internalFormat == GL_RGBA8 && entry.target.Exists();
}
}  // namespace

bool acquireSharedTarget(SharedTarget*& holder, unsigned width, unsigned height) {
  // The static initialiser registers the retire hook exactly once, on the first acquire.
  static const bool hooked = (ffglex::OnContextRetired(&ForgetContextTargets), true);
  (void)hooked;
  void* context = ffglex::CurrentContextHandle();
  if (holder && Matches(*holder, context, width, height)) return true;
  // Drops the old reference before searching, so a holder that changes size may free its previous
  // target here.
  releaseSharedTarget(holder);
  std::vector<SharedTarget*>& pool = ThePool();
  for (SharedTarget* entry : pool) {
    if (!Matches(*entry, context, width, height)) continue;
    ++entry->references;
    holder = entry;
    return true;
  }
  auto* entry = new SharedTarget{context, width, height, GL_RGBA8, 1, {}};
  // On a failed make nothing enters the pool and the holder stays null, as releaseSharedTarget
  // already set it.
  if (!entry->target.Initialise(width, height, GL_RGBA8)) {
    entry->target.Release();
    delete entry;
    return false;
  }
  pool.push_back(entry);
  holder = entry;
  return true;
}

void releaseSharedTarget(SharedTarget*& holder) {
  SharedTarget* entry = holder;
  holder = nullptr;
  if (!entry || --entry->references > 0) return;
  std::vector<SharedTarget*>& pool = ThePool();
  pool.erase(std::remove(pool.begin(), pool.end(), entry), pool.end());
  ffglex::FreeWhenEmpty(pool);
  entry->target.Release();
  delete entry;
}

std::size_t SharedTargetPoolSize() {
  return ThePool().size();
}

}  // namespace zc
