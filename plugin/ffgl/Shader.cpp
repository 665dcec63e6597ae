#include "plugin/ffgl/Shader.h"

#include <cstring>

#include "plugin/ffgl/ProgramCache.h"

namespace ffglex {

bool FFGLShader::Compile(const char* vertexText, const char* fragmentText) {
  return ProgramCacheAccess::Compile(*this, vertexText, nullptr, fragmentText);
}

bool FFGLShader::Compile(const char* vertexText, const char* geometryText,
                         const char* fragmentText) {
  return ProgramCacheAccess::Compile(*this, vertexText, geometryText, fragmentText);
}

void FFGLShader::FreeGLResources() {
  ProgramCacheAccess::Release(*this);
}

GLint FFGLShader::FindUniform(const char* name) {
  for (const auto& [cachedName, location] : locations)
    if (std::strcmp(cachedName.c_str(), name) == 0) return location;
  if (program == 0) return -1;
  const GLint location = glGetUniformLocation(program, name);
  locations.emplace_back(name, location);
  return location;
}

void FFGLShader::Set(const char* name, float x) {
  if (const GLint location = FindUniform(name); location >= 0) glUniform1f(location, x);
}

void FFGLShader::Set(const char* name, float x, float y) {
  if (const GLint location = FindUniform(name); location >= 0) glUniform2f(location, x, y);
}

void FFGLShader::Set(const char* name, float x, float y, float z) {
  if (const GLint location = FindUniform(name); location >= 0) glUniform3f(location, x, y, z);
}

void FFGLShader::Set(const char* name, float x, float y, float z, float w) {
  if (const GLint location = FindUniform(name); location >= 0) glUniform4f(location, x, y, z, w);
}

void FFGLShader::Set(const char* name, int value) {
  if (const GLint location = FindUniform(name); location >= 0) glUniform1i(location, value);
}

}  // namespace ffglex
