// Process-wide cache of linked programs, keyed by GL context and source texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/ffgl/GL.h"

namespace ffglex {

// The value last given to a uniform of a program, as bits: a float or an int per component.
struct UniformValue {
  GLint location;
  std::uint32_t bits[4];
};

struct ProgramCacheEntry {
  void* context;
  std::string key;
  GLuint program;
  int references;
  // Uniform values live in the program, which every instance sharing it writes.
  std::vector<UniformValue> values;
  // Linked but not yet known to be done: the driver may still build it in the background. The
  // stage objects stay until then for their logs.
  bool pending = false;
  bool failed = false;
  GLuint stages[3] = {0, 0, 0};
};

// Key: vertex, 0x01, geometry, 0x01, fragment, 0x01, then each varying followed by 0x02.
std::string ProgramCacheKey(const char* vertexText, const char* geometryText,
                            const char* fragmentText, const std::vector<std::string>& varyings);

class FFGLShader;

// Compile and release of shader objects, through the cache.
struct ProgramCacheAccess {
  // A hit, or a program whose compile and link were handed to the driver; false for empty
  // texts.
  static bool Begin(FFGLShader& shader, const char* vertexText, const char* geometryText,
                    const char* fragmentText);
  // Only the hit: false, building nothing, when the cache has no such program.
  static bool Adopt(FFGLShader& shader, const char* vertexText, const char* fragmentText);
  // True once the object holds a usable program; see FFGLShader::Finish.
  static bool Finish(FFGLShader& shader, bool wait);
  static void Release(FFGLShader& shader);

 private:
  static bool DropReference(ProgramCacheEntry* entry);
  static bool TakeHit(FFGLShader& shader, void* context, const std::string& key);
  static GLuint StartLink(const char* const texts[3], GLuint stages[3],
                          const std::vector<std::string>& varyings);
  static void Conclude(ProgramCacheEntry& entry);
};

// Whether the current context's driver builds programs in the background
// (GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile); the first answer for a
// context also lets the driver use as many threads as it likes.
bool ParallelCompileOffered();
// The context of this handle is gone and a new one has the handle: its programs, which their
// holders still release, are never given out again, and its answer above is asked anew.
void ForgetContextPrograms(void* context);
// For tests: answer as a driver without parallel compile would (true), or as the driver does.
void ForceSerialCompile(bool serial);

// Entries whose program is still a program name; for tests and diagnostics.
std::size_t ProgramCacheSize();
// References held on the live entry for (context, key), 0 when there is none.
int ProgramCacheReferences(void* context, const std::string& key);

}  // namespace ffglex
