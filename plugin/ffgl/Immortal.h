// Process-wide bookkeeping that outlives every static destructor.
#pragma once

#include <new>
#include <vector>

namespace ffglex {

// A T in static storage that is never destroyed: a host may release instances from its own
// static destructors, after ours have run. Unlike a heap-allocated T it leaves nothing behind
// when the library is unloaded.
template <typename T>
class Immortal {
 public:
  Immortal() { new (storage) T(); }
  T& Get() { return *std::launder(reinterpret_cast<T*>(storage)); }

 private:
  alignas(T) unsigned char storage[sizeof(T)];
};

// Gives a list's heap block back once it is empty, so an immortal list holds memory only while
// something is in it.
template <typename T>
void FreeWhenEmpty(std::vector<T>& list) {
  if (list.empty()) std::vector<T>().swap(list);
}

}  // namespace ffglex
