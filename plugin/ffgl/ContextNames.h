// GL names belong to the context that made them. A host may release an instance with another
// context current (from another thread, or after destroying the instance's own); there the same
// names may be someone else's objects, so they are not deleted but owed to their own context and
// deleted at the next call made with it current.
#pragma once

#include <cstdint>

#include "plugin/ffgl/GL.h"

namespace ffglex {

enum class GlNameKind { Texture, Framebuffer, Buffer, VertexArray, Program, Shader, Query };

// While one lives on a thread, the names released there are owed to `owner`, as long as it is
// the context of that generation (see EnterContext).
class ForeignContextScope {
 public:
  ForeignContextScope(void* owner, std::uint64_t generation);
  ~ForeignContextScope();
  ForeignContextScope(const ForeignContextScope&) = delete;
  ForeignContextScope& operator=(const ForeignContextScope&) = delete;
};

// Deletes the names now, or owes them to the scope's context while a ForeignContextScope lives
// on this thread. Zero names are skipped.
void DeleteGlNames(GlNameKind kind, GLsizei count, const GLuint* names);
inline void DeleteGlName(GlNameKind kind, GLuint name) {
  DeleteGlNames(kind, 1, &name);
}

// What an instance keeps of the context it was made on: the generation of the context's record
// and the token left there, a vertex array carrying a stamp that no other context can hold
// (vertex arrays are never shared between contexts). It tells this context from a new one given
// the same handle, even one that shares objects with it.
struct ContextToken {
  std::uint64_t generation = 0;
  GLuint vertexArray = 0;
  std::uintptr_t stamp = 0;
};

// An instance made on the current context: the first leaves the token there. Pays what the
// context is owed, as every call with a context current does.
ContextToken EnterContext();
// True when the current context is `context` and holds the token. No lock and no read-back, so
// every frame may ask.
bool IsOwnContext(void* context, const ContextToken& token);
// An instance of `context` released; called after its names were released. The last one takes
// the token with it (owed too when another context is current).
void LeaveContext(void* context, std::uint64_t generation);
// Deletes what the current context is owed, once its token shows it is the context that made
// the names; a context that only got the same handle has the debt forgotten. A frame takes
// no lock while nothing was owed since its thread last found its context owing nothing.
void PayOwedNames();
// Keepers of GL names by context handle drop a handle's entries when it turns out to be a new
// context's: there they would be drawn with and, at their last release, deleted. The program
// cache is told directly; others register once (at most four).
using RetireContextHook = void (*)(void* context);
void OnContextRetired(RetireContextHook hook);
// The library is shut down: every debt still open is forgotten (the names stay, never wrongly
// deleted).
void ForgetOwedNames();

}  // namespace ffglex
