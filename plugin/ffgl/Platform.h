// What differs between Windows and other systems, behind one small interface.
#pragma once

namespace ffglex {
// A handle equal exactly for the same GL context; null when none is current.
void* CurrentContextHandle();
// Text for an attached debugger (nothing where the system has no such channel).
void DebuggerOutput(const char* text);

}  // namespace ffglex
