/*
 * Shares linked GL programs between shader objects through one process-wide registry of
 * reference-counted entries, keyed by context handle and the joined source texts. Begin either
 * takes a live entry or creates one whose compile and link are only handed to the driver. Finish
 * later reads the outcome, without blocking when the driver builds in the background, and Conclude
 * removes a failed entry from the registry. Release drops a reference and deletes the program and
 * the entry with the last one. One mutex guards the registry; the GL calls run outside it, except
 * glIsProgram in lookups and counts.
 */
#include "plugin/ffgl/ProgramCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/Dispatcher.h"
#include "plugin/ffgl/Immortal.h"
#include "plugin/ffgl/Platform.h"
#include "plugin/ffgl/Shader.h"

namespace ffglex {

namespace {
// Every field of the registry, and each entry's reference count, is read and written only under
// this mutex.
struct Registry {
  std::mutex mutex;
  std::vector<ProgramCacheEntry*> entries;
  // Contexts asked about parallel compile, with the answer; a driver does not change it.
  std::vector<std::pair<void*, bool>> parallel;
  bool forcedSerial = false;
};

Registry& TheRegistry() {
  static Immortal<Registry> registry;
  return registry.Get();
}

// A linear scan, run with the mutex held. An entry whose program name the driver no longer knows
// is passed over even when its context and key match.
ProgramCacheEntry* FindLiveEntry(Registry& registry, void* context, const std::string& key) {
  for (ProgramCacheEntry* entry : registry.entries)
    if (entry->context == context && entry->key == key && glIsProgram(entry->program)) return entry;
  return nullptr;
}

void ReportCompileFailure(GLenum stage, GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one byte so data() has room; the later c_str() concatenation stops at the log's first
  // NUL.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  // Any stage other than vertex or geometry is reported as a fragment shader.
  const char* prefix = stage == GL_VERTEX_SHADER     ? "Vertex Shader error:"
                       : stage == GL_GEOMETRY_SHADER ? "Geometry Shader error:"
                                                     : "Fragment Shader error:";
  const std::string message = std::string(prefix) + "\n" + log.c_str();
  // Each failure goes both to an attached debugger and to the plugin log.
  DebuggerOutput(message.c_str());
  ffgl::Log(message);
}

void ReportLinkFailure(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  const std::string message = std::string("Shader link error:\n") + log.c_str();
  DebuggerOutput(message.c_str());
  ffgl::Log(message);
}

// Compile status is read only once the driver is done, so that nothing waits for it earlier.
GLuint StartStage(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// Reading compile status makes the driver finish that stage first; on failure the stage's info log
// is reported.
bool StageCompiled(GLenum stage, GLuint shader) {
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  ReportCompileFailure(stage, shader);
  return false;
}

// Slots by index: 0 vertex, 1 geometry, 2 fragment, shared by texts, stage objects and reports.
constexpr GLenum kStageKinds[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};

bool Empty(const char* text) {
  return text == nullptr || text[0] == '\0';
}
}  // namespace

// The separators keep different splits apart: vertex "ab" with fragment "c" gives ab 01 01 c 01,
// while vertex "a" with fragment "bc" gives a 01 01 bc 01. A null text and an empty one give the
// same key.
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

// Counts, under the lock, only entries whose program is still a program name in the current
// context.
std::size_t ProgramCacheSize() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return static_cast<std::size_t>(
      std::count_if(registry.entries.begin(), registry.entries.end(),
                    [](const ProgramCacheEntry* entry) { return glIsProgram(entry->program); }));
}

// Zero both when no entry matches and when the matching entry's program is no longer a program
// name.
int ProgramCacheReferences(void* context, const std::string& key) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const ProgramCacheEntry* entry = FindLiveEntry(registry, context, key);
  return entry ? entry->references : 0;
}

// A context asked before is answered from the list; otherwise the two extensions are queried once
// and the answer is recorded. forcedSerial answers false without touching the list.
bool ParallelCompileOffered() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.forcedSerial) return false;
  void* context = CurrentContextHandle();
  for (const auto& [known, offered] : registry.parallel)
    if (known == context) return offered;
  // The driver's own number of compiler threads is left as it is: the setting belongs to the
  // host's context, and its default already lets the driver choose.
  const bool offered = ExtensionOffered("GL_KHR_parallel_shader_compile") ||
                       ExtensionOffered("GL_ARB_parallel_shader_compile");
  registry.parallel.emplace_back(context, offered);
  return offered;
}

// Entries keep their references and programs; only their context is cleared, so lookups under a
// new context with the same handle no longer match them, and Release still deletes them.
void ForgetContextPrograms(void* context) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (ProgramCacheEntry* entry : registry.entries)
    if (entry->context == context) entry->context = nullptr;
  auto& parallel = registry.parallel;
  // The handle's recorded answer goes too, so the next query asks the new context's driver.
  parallel.erase(std::remove_if(parallel.begin(), parallel.end(),
                                [context](const auto& known) { return known.first == context; }),
                 parallel.end());
}

void ForceSerialCompile(bool serial) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.forcedSerial = serial;
}

// Needs a vertex text, and also a fragment text unless transform-feedback varyings are set. The
// object's previous program is released first.
bool ProgramCacheAccess::Begin(FFGLShader& shader, const char* vertexText, const char* geometryText,
                               const char* fragmentText) {
  if (Empty(vertexText)) return false;
  if (Empty(fragmentText) && shader.varyings.empty()) return false;
  shader.FreeGLResources();

  void* context = CurrentContextHandle();
  std::string key = ProgramCacheKey(vertexText, geometryText, fragmentText, shader.varyings);
  if (TakeHit(shader, context, key)) return true;
  // Records this context's answer before the build is handed off; the result itself is not used
  // here.
  ParallelCompileOffered();
  const char* const texts[3] = {vertexText, geometryText, fragmentText};
  // Fields in order: context, key, program 0 until StartLink, one reference for this object, no
  // uniform values.
  auto* entry = new ProgramCacheEntry{context, std::move(key), 0, 1, {}};
  entry->program = StartLink(texts, entry->stages, shader.varyings);
  // Marked pending before it is published, so any object taking it up sees a program not yet
  // checked.
  entry->pending = true;
  Registry& registry = TheRegistry();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.entries.push_back(entry);
  }
  shader.entry = entry;
  // 0 until Finish succeeds, so the object never binds a program whose link is not known to be
  // done.
  shader.program = 0;
  return true;
}

// No geometry text: only a vertex and fragment pair can be adopted, with the object's current
// varyings in the key.
bool ProgramCacheAccess::Adopt(FFGLShader& shader, const char* vertexText,
                               const char* fragmentText) {
  shader.FreeGLResources();
  return TakeHit(shader, CurrentContextHandle(),
                 ProgramCacheKey(vertexText, nullptr, fragmentText, shader.varyings));
}

// A program being built is shared as it is; the object holds it once it is done.
bool ProgramCacheAccess::TakeHit(FFGLShader& shader, void* context, const std::string& key) {
  // The lookup and the new reference happen under one lock, so the entry cannot lose its last
  // reference in between.
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  ProgramCacheEntry* hit = FindLiveEntry(registry, context, key);
  if (!hit) return false;
  ++hit->references;
  shader.entry = hit;
  shader.program = hit->pending ? 0 : hit->program;
  // Locations the object holds may belong to another program, so they are cleared.
  shader.locations.clear();
  return true;
}

// With wait false and a driver building in the background, this returns false while the program is
// incomplete, so the caller can ask again on a later frame. Otherwise it concludes the entry,
// which can block on compile and link status.
bool ProgramCacheAccess::Finish(FFGLShader& shader, bool wait) {
  ProgramCacheEntry* entry = shader.entry;
  if (!entry) return false;
  if (entry->pending) {
    if (!wait && ParallelCompileOffered()) {
      GLint done = GL_FALSE;
      glGetProgramiv(entry->program, GL_COMPLETION_STATUS_KHR, &done);
      if (done != GL_TRUE) return false;
    }
    Conclude(*entry);
  }
  // A failed build gives up this object's reference; the object ends with no entry and program 0.
  if (entry->failed) {
    Release(shader);
    return false;
  }
  shader.program = entry->program;
  shader.locations.clear();
  return true;
}

// Reads the outcome of a pending entry; a failed one leaves the registry, so that nothing takes
// it up again, and is freed with its last reference.
void ProgramCacheAccess::Conclude(ProgramCacheEntry& entry) {
  // Every stage is checked, since StageCompiled runs before the &&, so each failing stage logs its
  // own error.
  bool ok = true;
  for (int index = 0; index < 3; ++index)
    if (entry.stages[index] != 0) ok = StageCompiled(kStageKinds[index], entry.stages[index]) && ok;
  // Link status is read only when every stage compiled; otherwise a stage error already explains
  // the failure.
  if (ok) {
    GLint linked = GL_FALSE;
    glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    ok = linked == GL_TRUE;
    if (!ok) ReportLinkFailure(entry.program);
  }
  // Stage objects are detached and deleted once their logs have been read, and zeroed, since the
  // entry no longer owns them.
  for (GLuint& stage : entry.stages) {
    if (stage == 0) continue;
    glDetachShader(entry.program, stage);
    glDeleteShader(stage);
    stage = 0;
  }
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  entry.pending = false;
  entry.failed = !ok;
  // A failed entry leaves the registry here but is freed only when its last holder releases it.
  if (!ok)
    registry.entries.erase(std::remove(registry.entries.begin(), registry.entries.end(), &entry),
                           registry.entries.end());
}

// An object without an entry leaves the registry untouched; its locations are cleared either way.
void ProgramCacheAccess::Release(FFGLShader& shader) {
  if (ProgramCacheEntry* entry = shader.entry) {
    shader.entry = nullptr;
    shader.program = 0;
    // Only the last holder deletes the stages, the program and the entry itself.
    if (DropReference(entry)) {
      DeleteGlNames(GlNameKind::Shader, 3, entry->stages);
      DeleteGlName(GlNameKind::Program, entry->program);
      delete entry;
    }
  }
  shader.locations.clear();
}

// True when the entry lost its last reference and left the registry.
bool ProgramCacheAccess::DropReference(ProgramCacheEntry* entry) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The decrement and the removal happen under one lock, so only one releasing holder can see the
  // count reach zero.
  if (--entry->references > 0) return false;
  registry.entries.erase(std::remove(registry.entries.begin(), registry.entries.end(), entry),
                         registry.entries.end());
  FreeWhenEmpty(registry.entries);
  // With no program left no context's answer is needed, and the list would outlive an unload.
  if (registry.entries.empty()) std::vector<std::pair<void*, bool>>().swap(registry.parallel);
  return true;
}

// Hands each given stage and the link to the driver; the stage objects stay attached.
GLuint ProgramCacheAccess::StartLink(const char* const texts[3], GLuint stages[3],
                                     const std::vector<std::string>& varyings) {
  // Only non-empty texts get a stage; with no geometry text, stages[1] stays 0.
  const GLuint program = glCreateProgram();
  for (int index = 0; index < 3; ++index) {
    if (Empty(texts[index])) continue;
    stages[index] = StartStage(kStageKinds[index], texts[index]);
    glAttachShader(program, stages[index]);
  }
  // Varyings must be declared before glLinkProgram to take effect; they are captured interleaved
  // into one buffer.
  if (!varyings.empty()) {
    std::vector<const char*> names;
    for (const std::string& name : varyings) names.push_back(name.c_str());
    glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(),
                                GL_INTERLEAVED_ATTRIBS);
  }
  glLinkProgram(program);
  return program;
}

}  // namespace ffglex
