// A GL program compiled through the process-wide program cache, with cached uniform locations.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/ffgl/GL.h"

namespace ffglex {

struct ProgramCacheEntry;

class FFGLShader {
 public:
  FFGLShader() = default;
  ~FFGLShader() = default;  // GL objects are freed by FreeGLResources only
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // True when the object ends up holding a usable program. Null or empty texts fail at once
  // (a missing fragment stage is allowed only with transform-feedback varyings).
  bool Compile(const char* vertexText, const char* fragmentText);
  bool Compile(const char* vertexText, const char* geometryText, const char* fragmentText);
  bool Compile(const std::string& vertexText, const std::string& fragmentText) {
    return Compile(vertexText.c_str(), fragmentText.c_str());
  }
  // Starts building the program: a cache hit, or the compile and link handed to the driver,
  // which may build it in the background. False only for empty texts (as Compile).
  bool Begin(const std::string& vertexText, const std::string& fragmentText);
  // For a program begun: takes it up once the driver is done with it, or at once with wait. A
  // failed build leaves the object empty. True when the object holds a usable program; without
  // wait, false also while the driver is still at work (IsBuilding), asking it nothing else.
  bool Finish(bool wait);
  // Takes the program from the cache when it is there, built or being built; builds nothing.
  bool Adopt(const std::string& vertexText, const std::string& fragmentText);
  bool IsBuilding() const { return entry != nullptr && program == 0; }
  void SetTransformFeedbackVaryings(std::vector<std::string> names) { varyings = std::move(names); }
  // Gives up the program, begun or built; safe on an object that holds nothing.
  void FreeGLResources();

  GLuint GetGLID() const { return program; }
  bool IsReady() const { return program != 0; }

  // Uniform setters; a name the program does not use is ignored, and a value the program already
  // holds costs no call.
  void Set(const char* name, float x);
  void Set(const char* name, float x, float y);
  void Set(const char* name, float x, float y, float z);
  void Set(const char* name, float x, float y, float z, float w);
  void Set(const char* name, int value);
  GLint FindUniform(const char* name);

 private:
  // False when the uniform already holds these values, so that no call is needed.
  bool Changes(GLint location, const void* values, int count);

  friend struct ProgramCacheAccess;
  GLuint program = 0;
  ProgramCacheEntry* entry = nullptr;
  std::vector<std::string> varyings;
  std::vector<std::pair<std::string, GLint>> locations;
};

}  // namespace ffglex
