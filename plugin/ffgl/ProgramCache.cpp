#include "plugin/ffgl/ProgramCache.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "plugin/ffgl/Immortal.h"
#include "plugin/ffgl/Platform.h"
#include "plugin/ffgl/Shader.h"

namespace ffglex {

namespace {
struct Registry {
  std::mutex mutex;
  std::vector<ProgramCacheEntry*> entries;
};

Registry& TheRegistry() {
  static Immortal<Registry> registry;
  return registry.Get();
}

ProgramCacheEntry* FindLiveEntry(Registry& registry, void* context, const std::string& key) {
  for (ProgramCacheEntry* entry : registry.entries)
    if (entry->context == context && entry->key == key && glIsProgram(entry->program)) return entry;
  return nullptr;
}

void ReportCompileFailure(GLenum stage, GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  const char* prefix = stage == GL_VERTEX_SHADER     ? "Vertex Shader error:"
                       : stage == GL_GEOMETRY_SHADER ? "Geometry Shader error:"
                                                     : "Fragment Shader error:";
  const std::string message = std::string(prefix) + "\n" + log.c_str() + "\n";
  DebuggerOutput(message.c_str());
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
}

void ReportLinkFailure(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  const std::string message = std::string("Shader link error:\n") + log.c_str() + "\n";
  DebuggerOutput(message.c_str());
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
}

GLuint CompileStage(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  ReportCompileFailure(stage, shader);
  glDeleteShader(shader);
  return 0;
}

bool Empty(const char* text) {
  return text == nullptr || text[0] == '\0';
}
}  // namespace

std::string ProgramCacheKey(const char* vertexText, const char* geometryText,
                            const char* fragmentText, const std::vector<std::string>& varyings) {
  std::string key = vertexText ? vertexText : "";
  key += '\x01';
  if (geometryText) key += geometryText;
  key += '\x01';
  if (fragmentText) key += fragmentText;
  key += '\x01';
  for (const std::string& name : varyings) {
    key += name;
    key += '\x02';
  }
  return key;
}

std::size_t ProgramCacheSize() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return static_cast<std::size_t>(
      std::count_if(registry.entries.begin(), registry.entries.end(),
                    [](const ProgramCacheEntry* entry) { return glIsProgram(entry->program); }));
}

int ProgramCacheReferences(void* context, const std::string& key) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const ProgramCacheEntry* entry = FindLiveEntry(registry, context, key);
  return entry ? entry->references : 0;
}

bool ProgramCacheAccess::Compile(FFGLShader& shader, const char* vertexText,
                                 const char* geometryText, const char* fragmentText) {
  if (Empty(vertexText)) return false;
  if (Empty(fragmentText) && shader.varyings.empty()) return false;
  shader.FreeGLResources();

  void* context = CurrentContextHandle();
  std::string key = ProgramCacheKey(vertexText, geometryText, fragmentText, shader.varyings);
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (ProgramCacheEntry* hit = FindLiveEntry(registry, context, key)) {
      ++hit->references;
      shader.entry = hit;
      shader.program = hit->program;
      shader.locations.clear();
      return true;
    }
  }
  const GLuint program = Link(shader, vertexText, geometryText, fragmentText);
  if (program == 0) return false;
  auto* entry = new ProgramCacheEntry{context, std::move(key), program, 1, {}};
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.push_back(entry);
  }
  shader.entry = entry;
  shader.program = program;
  return true;
}

void ProgramCacheAccess::Release(FFGLShader& shader) {
  const bool deleting = MayDeleteGlNames();
  if (ProgramCacheEntry* entry = shader.entry) {
    shader.entry = nullptr;
    shader.program = 0;
    if (DropReference(entry)) {
      if (deleting && glIsProgram(entry->program)) glDeleteProgram(entry->program);
      delete entry;
    }
  }
  for (GLuint& stage : shader.stages) {
    if (stage != 0 && deleting) glDeleteShader(stage);
    stage = 0;
  }
  if (shader.program != 0 && deleting) glDeleteProgram(shader.program);
  shader.program = 0;
  shader.locations.clear();
}

// True when the entry lost its last reference and left the registry.
bool ProgramCacheAccess::DropReference(ProgramCacheEntry* entry) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (--entry->references > 0) return false;
  registry.entries.erase(std::remove(registry.entries.begin(), registry.entries.end(), entry),
                         registry.entries.end());
  FreeWhenEmpty(registry.entries);
  return true;
}

// Compiles the given stages and links them; 0 with everything released on failure.
GLuint ProgramCacheAccess::Link(FFGLShader& shader, const char* vertexText,
                                const char* geometryText, const char* fragmentText) {
  const GLenum kinds[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
  const char* texts[3] = {vertexText, geometryText, fragmentText};
  for (int i = 0; i < 3; ++i) {
    if (Empty(texts[i])) continue;
    shader.stages[i] = CompileStage(kinds[i], texts[i]);
    if (shader.stages[i] == 0) {
      Release(shader);
      return 0;
    }
  }
  shader.program = glCreateProgram();
  for (GLuint stage : shader.stages)
    if (stage != 0) glAttachShader(shader.program, stage);
  if (!shader.varyings.empty()) {
    std::vector<const char*> names;
    for (const std::string& name : shader.varyings) names.push_back(name.c_str());
    glTransformFeedbackVaryings(shader.program, static_cast<GLsizei>(names.size()), names.data(),
                                GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(shader.program);
  GLint ok = GL_FALSE;
  glGetProgramiv(shader.program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    ReportLinkFailure(shader.program);
    Release(shader);
    return 0;
  }
  const GLuint program = shader.program;
  for (GLuint& stage : shader.stages) {
    if (stage == 0) continue;
    glDetachShader(program, stage);
    glDeleteShader(stage);
    stage = 0;
  }
  shader.program = 0;
  return program;
}

}  // namespace ffglex
