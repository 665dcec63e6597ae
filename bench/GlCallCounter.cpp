/*
 * Counts calls to the GL functions listed in plugin/ffgl/GlFunctions.h, one counter per entry, in
 * an array indexed by an enum built from that same list. Two routes lead to the counter, and both
 * go through Note. For functions reached through the loader's pointers, InstallGlCounting swaps
 * each loaded pointer for a trampoline that counts and then calls the saved pointer. For GL 1.1
 * exports, link-time __wrap_ functions count and then call __real_. Note counts only between
 * CountGlCalls(true) and CountGlCalls(false); the two read functions sort the totals into calls
 * and state queries with ReadsStateBack.
 */
#include "bench/GlCallCounter.h"

#include <type_traits>

#include "plugin/ffgl/GL.h"

namespace {

// Each list entry, whatever its kind, gets its index in list order, so kEntries ends up as the
// number of entries and sizes both arrays.
enum Entry : int {
#define ZC_GL_CORE11(name) k_##name,
#define ZC_GL_REQUIRED(type, name) k_##name,
#define ZC_GL_OPTIONAL(type, name) k_##name,
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
  kEntries
};

// The same include with the same three macros, so kNames[k_name] is always the name of entry
// k_name and the two cannot drift apart.
constexpr const char* kNames[kEntries] = {
#define ZC_GL_CORE11(name) #name,
#define ZC_GL_REQUIRED(type, name) #name,
#define ZC_GL_OPTIONAL(type, name) #name,
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
};

// Only the render thread calls GL.
bool counting = false;
// Zero at start; indexed by Entry and kept across windows until ResetGlCallCount.
std::int64_t callsOf[kEntries] = {};

// A call made outside a window leaves every count as it was; CheckCounting's last probe expects
// exactly {0, 0}.
inline void Note(Entry entry) {
  if (counting) ++callsOf[entry];
}

// Stands in for one of the loader's pointers: counts, then calls the function it had loaded.
template <Entry entry, typename Pointer>
struct Trampoline;

// The specialization splits the slot's pointer type into result and arguments, so Call has exactly
// the slot's signature. Each entry is its own instance, with its own original.
template <Entry entry, typename Result, typename... Arguments>
struct Trampoline<entry, Result(GLAPIENTRY*)(Arguments...)> {
  using Pointer = Result(GLAPIENTRY*)(Arguments...);
  // Shared by Install and Call of this entry only.
  static inline Pointer original = nullptr;

  // Arguments pass through unchanged; for a void Result, returning the void call is still valid
  // C++.
  static Result GLAPIENTRY Call(Arguments... arguments) {
    Note(entry);
    return original(arguments...);
  }
  // An optional function the driver lacks stays null, as its callers expect.
  static void Install(Pointer& slot) {
    // The &Call check makes a second install a no-op: without it, original would become &Call and
    // every call would recurse forever.
    if (!slot || slot == &Call) return;
    original = slot;
    slot = &Call;
  }
};

}  // namespace

// GL 1.1 functions are plain exports: the linker sends the calls of every object of this
// executable to __wrap_<name> (bench/CMakeLists.txt passes --wrap for each list entry), which
// counts and calls the export, __real_<name>.
#define ZC_COUNTED_GL11(result, name, parameters, arguments) \
  extern "C" decltype(::name) __real_##name;                 \
  extern "C" result GLAPIENTRY __wrap_##name parameters {    \
    Note(k_##name);                                          \
    return __real_##name arguments;                          \
  }

// For example, this line gives __wrap_glBindTexture(target, texture), which notes k_glBindTexture
// and calls __real_glBindTexture(target, texture). Parameters and arguments are written out
// separately so that one macro can both declare and forward.
ZC_COUNTED_GL11(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
ZC_COUNTED_GL11(void, glBlendFunc, (GLenum source, GLenum destination), (source, destination))
ZC_COUNTED_GL11(void, glClear, (GLbitfield mask), (mask))
ZC_COUNTED_GL11(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
ZC_COUNTED_GL11(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a),
                (r, g, b, a))
ZC_COUNTED_GL11(void, glCullFace, (GLenum mode), (mode))
ZC_COUNTED_GL11(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
ZC_COUNTED_GL11(void, glDepthFunc, (GLenum function), (function))
ZC_COUNTED_GL11(void, glDisable, (GLenum capability), (capability))
ZC_COUNTED_GL11(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
ZC_COUNTED_GL11(void, glEnable, (GLenum capability), (capability))
ZC_COUNTED_GL11(void, glFinish, (), ())
ZC_COUNTED_GL11(void, glFlush, (), ())
ZC_COUNTED_GL11(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
ZC_COUNTED_GL11(GLenum, glGetError, (), ())
ZC_COUNTED_GL11(void, glGetFloatv, (GLenum name, GLfloat* values), (name, values))
ZC_COUNTED_GL11(void, glGetIntegerv, (GLenum name, GLint* values), (name, values))
ZC_COUNTED_GL11(const GLubyte*, glGetString, (GLenum name), (name))
ZC_COUNTED_GL11(GLboolean, glIsEnabled, (GLenum capability), (capability))
ZC_COUNTED_GL11(GLboolean, glIsTexture, (GLuint texture), (texture))
ZC_COUNTED_GL11(void, glPixelStorei, (GLenum name, GLint value), (name, value))
ZC_COUNTED_GL11(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))
ZC_COUNTED_GL11(void, glReadPixels,
                (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                 void* pixels),
                (x, y, width, height, format, type, pixels))
ZC_COUNTED_GL11(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height),
                (x, y, width, height))
ZC_COUNTED_GL11(void, glStencilFunc, (GLenum function, GLint reference, GLuint mask),
                (function, reference, mask))
ZC_COUNTED_GL11(void, glTexImage2D,
                (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                 GLint border, GLenum format, GLenum type, const void* pixels),
                (target, level, internalFormat, width, height, border, format, type, pixels))
ZC_COUNTED_GL11(void, glTexParameteri, (GLenum target, GLenum name, GLint value),
                (target, name, value))
ZC_COUNTED_GL11(void, glTexSubImage2D,
                (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                 GLenum format, GLenum type, const void* pixels),
                (target, level, x, y, width, height, format, type, pixels))
ZC_COUNTED_GL11(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height),
                (x, y, width, height))
#undef ZC_COUNTED_GL11

// A GL 1.1 entry added to GlFunctions.h without its wrapper above stops the build here, so the
// count can never miss it silently: add a ZC_COUNTED_GL11 line with the function's signature.
#define ZC_GL_CORE11(name)                                                 \
  static_assert(std::is_same_v<decltype(__wrap_##name), decltype(::name)>, \
                "the wrapper of " #name " must have the signature of the GL function");
#define ZC_GL_REQUIRED(type, name)
#define ZC_GL_OPTIONAL(type, name)
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL

namespace zc::bench {

// GL 1.1 entries expand to nothing here because the linker already wraps them. Each other entry
// hands its loader pointer, named like the function, to its trampoline by reference.
void InstallGlCounting() {
#define ZC_GL_CORE11(name)
#define ZC_GL_REQUIRED(type, name) Trampoline<k_##name, type>::Install(name);
#define ZC_GL_OPTIONAL(type, name) Trampoline<k_##name, type>::Install(name);
#include "plugin/ffgl/GlFunctions.h"
#undef ZC_GL_CORE11
#undef ZC_GL_REQUIRED
#undef ZC_GL_OPTIONAL
}

// Only opens or closes the window; the counts stay.
void CountGlCalls(bool on) {
  counting = on;
}

// Leaves the on/off switch as it is.
void ResetGlCallCount() {
  for (std::int64_t& calls : callsOf) calls = 0;
}

// For example, three glGetIntegerv calls and two glViewport calls give calls 5 and queries 3.
GlCounts GlCallsCounted() {
  GlCounts counts;
  for (int entry = 0; entry < kEntries; ++entry) {
    counts.calls += callsOf[entry];
    if (ReadsStateBack(kNames[entry])) counts.queries += callsOf[entry];
  }
  return counts;
}

// Entries with a zero count are left out.
std::vector<GlFunctionCount> GlCallsByFunction() {
  std::vector<GlFunctionCount> functions;
  for (int entry = 0; entry < kEntries; ++entry)
    if (callsOf[entry] > 0)
      functions.push_back({kNames[entry], callsOf[entry], ReadsStateBack(kNames[entry])});
  return functions;
}

}  // namespace zc::bench
