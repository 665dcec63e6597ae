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
};

// Key: vertex, 0x01, geometry, 0x01, fragment, 0x01, then each varying followed by 0x02.
std::string ProgramCacheKey(const char* vertexText, const char* geometryText,
                            const char* fragmentText, const std::vector<std::string>& varyings);

class FFGLShader;

// Compile and release of shader objects, through the cache.
struct ProgramCacheAccess {
  static bool Compile(FFGLShader& shader, const char* vertexText, const char* geometryText,
                      const char* fragmentText);
  static void Release(FFGLShader& shader);

 private:
  static bool DropReference(ProgramCacheEntry* entry);
  static GLuint Link(FFGLShader& shader, const char* vertexText, const char* geometryText,
                     const char* fragmentText);
};

// Entries whose program is still a program name; for tests and diagnostics.
std::size_t ProgramCacheSize();
// References held on the live entry for (context, key), 0 when there is none.
int ProgramCacheReferences(void* context, const std::string& key);

}  // namespace ffglex
