/*
 * Building, adopting, finishing and freeing programs is all passed to ProgramCacheAccess; this
 * file keeps the uniform side. FindUniform remembers each name's location in a list searched in
 * order. Every Set looks the location up, then asks Changes whether the values differ from those
 * last recorded on the cache entry, and calls glUniform only when they do.
 */
#include "plugin/ffgl/Shader.h"

#include <cstring>

#include "plugin/ffgl/ProgramCache.h"

namespace ffglex {

bool FFGLShader::Compile(const char* vertexText, const char* fragmentText) {
  return Compile(vertexText, nullptr, fragmentText);
}

bool FFGLShader::Compile(const char* vertexText, const char* geometryText,
                         const char* fragmentText) {
  // Compile is Begin followed by a waiting Finish; when Begin fails, Finish is never called.
  return ProgramCacheAccess::Begin(*this, vertexText, geometryText, fragmentText) &&
         ProgramCacheAccess::Finish(*this, true);
}

bool FFGLShader::Begin(const std::string& vertexText, const std::string& fragmentText) {
  return ProgramCacheAccess::Begin(*this, vertexText.c_str(), nullptr, fragmentText.c_str());
}

bool FFGLShader::Adopt(const std::string& vertexText, const std::string& fragmentText) {
  return ProgramCacheAccess::Adopt(*this, vertexText.c_str(), fragmentText.c_str());
}

bool FFGLShader::Finish(bool wait) {
  return ProgramCacheAccess::Finish(*this, wait);
}

void FFGLShader::FreeGLResources() {
  ProgramCacheAccess::Release(*this);
}

GLint FFGLShader::FindUniform(const char* name) {
  for (const auto& [cachedName, location] : locations)
    if (std::strcmp(cachedName.c_str(), name) == 0) return location;
  // With no program yet, -1 is returned without being cached, so a lookup after the build still
  // reaches GL.
  if (program == 0) return -1;
  const GLint location = glGetUniformLocation(program, name);
  // A -1 location is cached too, so a name the program does not use is asked of GL only once.
  locations.emplace_back(name, location);
  return location;
}

bool FFGLShader::Changes(GLint location, const void* values, int count) {
  if (location < 0) return false;
  // Without a cache entry there is no record to compare against, so the value is always sent.
  if (!entry) return true;
  UniformValue value{location, {}};
  // Each float or int is 4 bytes. For example, Set("bpm", 120.0f) twice: the second call finds
  // equal bits and sends nothing.
  std::memcpy(value.bits, values, static_cast<std::size_t>(count) * 4u);
  for (UniformValue& known : entry->values) {
    if (known.location != location) continue;
    // Bits are compared rather than values, so 0.0 and -0.0 count as different.
    if (std::memcmp(known.bits, value.bits, sizeof value.bits) == 0) return false;
    known = value;
    return true;
  }
  entry->values.push_back(value);
  return true;
}

void FFGLShader::Set(const char* name, float x) {
  const GLint location = FindUniform(name);
  if (Changes(location, &x, 1)) glUniform1f(location, x);
}

void FFGLShader::Set(const char* name, float x, float y) {
  const GLint location = FindUniform(name);
  const float values[] = {x, y};
  if (Changes(location, values, 2)) glUniform2f(location, x, y);
}

void FFGLShader::Set(const char* name, float x, float y, float z) {
  const GLint location = FindUniform(name);
  const float values[] = {x, y, z};
  if (Changes(location, values, 3)) glUniform3f(location, x, y, z);
}

void FFGLShader::Set(const char* name, float x, float y, float z, float w) {
  const GLint location = FindUniform(name);
  const float values[] = {x, y, z, w};
  if (Changes(location, values, 4)) glUniform4f(location, x, y, z, w);
}

void FFGLShader::Set(const char* name, int value) {
  const GLint location = FindUniform(name);
  if (Changes(location, &value, 1)) glUniform1i(location, value);
}

}  // namespace ffglex
