#include "plugin/ffgl/ContextNames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plugin/ffgl/Immortal.h"
#include "plugin/ffgl/Platform.h"
#include "plugin/ffgl/ProgramCache.h"

namespace ffglex {
namespace {

struct OwedName {
  GlNameKind kind;
  GLuint name;
};

// A context this library has instances on, the token it left there, and what it is owed. The
// token's stamp is the pointer of one of its vertex attributes, which needs a buffer bound.
struct ContextRecord {
  void* context = nullptr;
  ContextToken token;
  GLuint tokenBuffer = 0;
  int instances = 0;
  std::vector<OwedName> owed;
};

// High enough that no plausible use of the token's vertex array would touch it; every context
// has at least 16.
constexpr GLuint kStampAttribute = 15;

constexpr int kMaxRetireHooks = 4;

struct Registry {
  std::mutex mutex;
  std::vector<ContextRecord> records;
  RetireContextHook retireHooks[kMaxRetireHooks] = {};
  // Bumped whenever names are owed, so a thread that found nothing owed to its context knows
  // without the lock that this is still so.
  std::atomic<std::uint64_t> debtVersion{0};
  // Names owed over all contexts, read without the lock: frames take it only while some context
  // is owed something.
  std::atomic<int> owedCount{0};
  std::atomic<std::uint64_t> stamps{0};
};

// Immortal, as a host may release instances from its own static destructors.
Registry& TheRegistry() {
  static Immortal<Registry> registry;
  return registry.Get();
}

thread_local bool inForeignScope = false;
thread_local void* foreignOwner = nullptr;
thread_local std::uint64_t foreignGeneration = 0;
// The context this thread last found owing nothing, at which debt version.
thread_local void* settledContext = nullptr;
thread_local std::uint64_t settledVersion = 0;

void DeleteNow(GlNameKind kind, GLuint name) {
  switch (kind) {
    case GlNameKind::Texture:
      glDeleteTextures(1, &name);
      break;
    case GlNameKind::Framebuffer:
      glDeleteFramebuffers(1, &name);
      break;
    case GlNameKind::Buffer:
      glDeleteBuffers(1, &name);
      break;
    case GlNameKind::VertexArray:
      glDeleteVertexArrays(1, &name);
      break;
    case GlNameKind::Program:
      // A program whose link failed may be gone already.
      if (glIsProgram(name)) glDeleteProgram(name);
      break;
    case GlNameKind::Shader:
      // A stage of a finished link was deleted then; its name may be reused by now.
      if (glIsShader(name)) glDeleteShader(name);
      break;
    case GlNameKind::Query:
      glDeleteQueries(1, &name);
      break;
  }
}

std::vector<ContextRecord>::iterator FindRecord(Registry& registry, void* context) {
  return std::find_if(registry.records.begin(), registry.records.end(),
                      [context](const ContextRecord& record) { return record.context == context; });
}

// The record an instance entered, if it is still that context's.
std::vector<ContextRecord>::iterator FindRecord(Registry& registry, void* context,
                                                std::uint64_t generation) {
  const auto record = FindRecord(registry, context);
  if (record == registry.records.end() || record->token.generation != generation)
    return registry.records.end();
  return record;
}

void NewToken(Registry& registry, ContextRecord& record) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  ContextToken& token = record.token;
  token.generation = ++registry.stamps;
  token.stamp = (static_cast<std::uintptr_t>(now) ^ reinterpret_cast<std::uintptr_t>(&registry)) +
                static_cast<std::uintptr_t>(token.generation);
  GLint previousArray = 0;
  GLint previousBuffer = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
  glGenVertexArrays(1, &token.vertexArray);
  glGenBuffers(1, &record.tokenBuffer);
  glBindVertexArray(token.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, record.tokenBuffer);
  // Never drawn with: only its pointer, the stamp, is ever read back.
  glVertexAttribPointer(kStampAttribute, 4, GL_UNSIGNED_BYTE, GL_FALSE, 0,
                        reinterpret_cast<const void*>(token.stamp));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
  glBindVertexArray(static_cast<GLuint>(previousArray));
}

// True when the current context holds the token: it is the context that made the names. State
// queries only, nothing that waits for the GPU.
bool HoldsToken(const ContextToken& token) {
  if (token.vertexArray == 0 || !glIsVertexArray(token.vertexArray)) return false;
  GLint previous = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
  glBindVertexArray(token.vertexArray);
  void* stamp = nullptr;
  glGetVertexAttribPointerv(kStampAttribute, GL_VERTEX_ATTRIB_ARRAY_POINTER, &stamp);
  glBindVertexArray(static_cast<GLuint>(previous));
  return reinterpret_cast<std::uintptr_t>(stamp) == token.stamp;
}

void DeleteToken(const ContextRecord& record) {
  DeleteNow(GlNameKind::VertexArray, record.token.vertexArray);
  DeleteNow(GlNameKind::Buffer, record.tokenBuffer);
}

// Deletes the record's debt on the current context when it holds the token, else forgets it.
void Settle(Registry& registry, ContextRecord& record, bool holdsToken) {
  if (holdsToken)
    for (const OwedName& owed : record.owed) DeleteNow(owed.kind, owed.name);
  registry.owedCount -= static_cast<int>(record.owed.size());
  record.owed.clear();
  FreeWhenEmpty(record.owed);
}

void EraseRecord(Registry& registry, std::vector<ContextRecord>::iterator record) {
  registry.owedCount -= static_cast<int>(record->owed.size());
  registry.records.erase(record);
  FreeWhenEmpty(registry.records);
}

}  // namespace

ForeignContextScope::ForeignContextScope(void* owner, std::uint64_t generation) {
  inForeignScope = true;
  foreignOwner = owner;
  foreignGeneration = generation;
}

ForeignContextScope::~ForeignContextScope() {
  inForeignScope = false;
  foreignOwner = nullptr;
}

void DeleteGlNames(GlNameKind kind, GLsizei count, const GLuint* names) {
  if (!inForeignScope) {
    for (GLsizei i = 0; i < count; ++i)
      if (names[i] != 0) DeleteNow(kind, names[i]);
    return;
  }
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto record = FindRecord(registry, foreignOwner, foreignGeneration);
  // No record: the context is gone, and so are the names.
  if (record == registry.records.end()) return;
  for (GLsizei i = 0; i < count; ++i) {
    if (names[i] == 0) continue;
    record->owed.push_back({kind, names[i]});
    ++registry.owedCount;
  }
  ++registry.debtVersion;
}

ContextToken EnterContext() {
  void* context = CurrentContextHandle();
  Registry& registry = TheRegistry();
  bool retired = false;
  ContextToken token;
  RetireContextHook hooks[kMaxRetireHooks] = {};
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto record = FindRecord(registry, context);
    if (record != registry.records.end()) {
      const bool same = HoldsToken(record->token);
      Settle(registry, *record, same);
      retired = !same;
      // With no instance left its token was owed and is deleted now; a record whose token is not
      // here belongs to a destroyed context whose handle a new one was given.
      if (!same || record->instances == 0) {
        EraseRecord(registry, record);
        record = registry.records.end();
      }
    }
    if (record == registry.records.end()) {
      registry.records.emplace_back();
      record = registry.records.end() - 1;
      record->context = context;
      NewToken(registry, *record);
    }
    ++record->instances;
    token = record->token;
    std::copy(std::begin(registry.retireHooks), std::end(registry.retireHooks), hooks);
  }
  if (retired) {
    ForgetContextPrograms(context);
    for (RetireContextHook hook : hooks)
      if (hook) hook(context);
  }
  return token;
}

void OnContextRetired(RetireContextHook hook) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (RetireContextHook& slot : registry.retireHooks) {
    if (slot == hook) return;
    if (!slot) {
      slot = hook;
      return;
    }
  }
}

bool IsOwnContext(void* context, const ContextToken& token) {
  return context && CurrentContextHandle() == context && HoldsToken(token);
}

void LeaveContext(void* context, std::uint64_t generation) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto record = FindRecord(registry, context, generation);
  if (record == registry.records.end() || --record->instances > 0) return;
  if (CurrentContextHandle() != context) {
    record->owed.push_back({GlNameKind::VertexArray, record->token.vertexArray});
    record->owed.push_back({GlNameKind::Buffer, record->tokenBuffer});
    registry.owedCount += 2;
    ++registry.debtVersion;
    return;
  }
  const bool same = HoldsToken(record->token);
  Settle(registry, *record, same);
  if (same) DeleteToken(*record);
  EraseRecord(registry, record);
}

void PayOwedNames() {
  Registry& registry = TheRegistry();
  if (registry.owedCount.load(std::memory_order_relaxed) == 0) return;
  void* context = CurrentContextHandle();
  const std::uint64_t version = registry.debtVersion.load();
  if (context == settledContext && version == settledVersion) return;
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto record = FindRecord(registry, context);
  if (record != registry.records.end() && !record->owed.empty()) {
    Settle(registry, *record, HoldsToken(record->token));
    if (record->instances == 0) EraseRecord(registry, record);
  }
  settledContext = context;
  settledVersion = version;
}

void ForgetOwedNames() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto& records = registry.records;
  for (ContextRecord& record : records) {
    record.owed.clear();
    FreeWhenEmpty(record.owed);
  }
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const ContextRecord& record) { return record.instances == 0; }),
                records.end());
  FreeWhenEmpty(records);
  registry.owedCount = 0;
}

}  // namespace ffglex
