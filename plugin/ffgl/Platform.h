// What differs between Windows and other systems, behind one small interface.
#pragma once

namespace ffglex {
// A handle equal exactly for the same GL context; null when none is current.
void* CurrentContextHandle();
// Text for an attached debugger (nothing where the system has no such channel).
void DebuggerOutput(const char* text);

// GL names belong to the context that made them. While a ForeignContextScope lives on a thread,
// releases there forget their names instead of deleting them: the host has destroyed that
// context or made another current, and there the same names may be someone else's objects.
class ForeignContextScope {
 public:
  ForeignContextScope();
  ~ForeignContextScope();
  ForeignContextScope(const ForeignContextScope&) = delete;
  ForeignContextScope& operator=(const ForeignContextScope&) = delete;
};
// False while a ForeignContextScope lives on this thread.
bool MayDeleteGlNames();
}  // namespace ffglex
