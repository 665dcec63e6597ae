// A host's C code calls a face's entry points and callbacks: what their work throws (out of
// memory, say) ends in a fallback there, never in the host.
#pragma once

namespace zc::host {

template <typename Result, typename Work>
Result Guarded(Result fallback, Work work) noexcept {
  try {
    return work();
  } catch (...) {
    return fallback;
  }
}

// For work that gives nothing back: a throw ends it, and the host goes on.
template <typename Work>
void Guarded(Work work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace zc::host
