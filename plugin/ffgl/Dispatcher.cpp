/*
 * Turns each host call into work on the registered plugin. Dispatch guards DispatchUnguarded,
 * which sends per-instance codes through the live registry and sends the rest to information,
 * capability, parameter and lifetime handlers. Instantiate builds a plugin through the registered
 * factory, sets its defaults and initialises its GL on the current context. It then records the
 * plugin together with that context and its token. Deinstantiate removes the record and releases
 * the GL names, inside a foreign-context scope when that context is no longer the instance's own.
 * Parameter and capability queries are answered from a prototype made on demand, which
 * Deinitialise discards; one mutex guards both the registry and the prototype, while GL
 * initialisation and release run outside it.
 */
#include "plugin/ffgl/Dispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin/ffgl/ContextNames.h"
#include "plugin/ffgl/GL.h"
#include "plugin/ffgl/Platform.h"
#include "plugin/ffgl/QuickStart.h"

namespace {

// Set by the last CFFGLPluginInfo constructed and null until then; while it is null, the handlers
// that read it answer Fail and RegisteredPluginName gives empty text.
const CFFGLPluginInfo* gRegisteredPlugin = nullptr;
// Atomic, so a host thread that swaps the callback never races a load made by a thread that is
// logging.
std::atomic<FFLogCallback> gLogCallback{nullptr};

// An instance handed to the host, and the GL context that was current when it was made: its GL
// names mean something only there.
struct LiveInstance {
  // The pointer handed to the host as the instance handle; lookups compare handles against it.
  CFFGLPlugin* plugin;
  // Cleared to null by Instantiate when a later instance arrives on a context with the same handle
  // but a different generation.
  void* context;
  // Its generation tells this context apart from a later one that reuses the same handle.
  ffglex::ContextToken token;
};

// Instances handed to the host, and the prototype that answers parameter queries.
struct Instances {
  // Guards both the live list and the prototype, and is held only for bookkeeping, never across GL
  // initialisation or release.
  std::mutex mutex;
  std::vector<LiveInstance> live;
  // Made on the first query and dropped by Deinitialise; it is never handed to the host.
  std::unique_ptr<CFFGLPlugin> prototype;
};

// Destroyed when the library unloads, so a host that loads and unloads it leaks nothing.
Instances& TheInstances() {
  // A function-local static is built on first use, so calls made during other static
  // initialisation still find it constructed.
  static Instances instances;
  return instances;
}

constexpr char kEmptyText[] = "";

// The record's fixed-size fields: at most size characters, zero-padded, no terminator needed.
void CopyPadded(char* field, std::size_t size, const char* text) {
  // Zeroing first pads short text: "ab" in a 4-byte field becomes 'a', 'b', 0, 0, while text of 4
  // or more characters fills the field with no terminator.
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(size, std::strlen(text)));
}

// Zeroing first clears the upper half of the pointer-wide union, so a host that reads the whole
// value sees only the 32-bit result.
FFMixed UInt(FFUInt32 value) {
  FFMixed result;
  std::memset(&result, 0, sizeof result);
  result.UIntValue = value;
  return result;
}

// FF_FAIL has all bits set, which keeps it apart from FF_SUCCESS, FF_TRUE and FF_SUPPORTED.
FFMixed Fail() {
  return UInt(FF_FAIL);
}

// A null pointer becomes Fail, so a missing string or record reaches the host as failure rather
// than as null.
FFMixed Pointer(const void* pointer) {
  if (!pointer) return Fail();
  FFMixed result;
  std::memset(&result, 0, sizeof result);
  result.PointerValue = const_cast<void*>(pointer);
  return result;
}

// Float results travel as their IEEE bits in UIntValue: 1.0f goes out as 0x3F800000.
FFMixed FloatBits(float value) {
  FFUInt32 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return UInt(bits);
}

// Reverses FloatBits on a host value: UIntValue 0x3F800000 reads back as 1.0f.
float FloatFrom(FFMixed value) {
  float result = 0.0f;
  std::memcpy(&result, &value.UIntValue, sizeof result);
  return result;
}

// Returns null before registration or when the factory reports anything but FF_SUCCESS; on success
// the caller owns what the factory made.
std::unique_ptr<CFFGLPlugin> Create() {
  if (!gRegisteredPlugin) return nullptr;
  CFFGLPlugin* instance = nullptr;
  if (gRegisteredPlugin->GetFactory()(&instance) != FF_SUCCESS) return nullptr;
  return std::unique_ptr<CFFGLPlugin>(instance);
}

CFFGLPlugin* Prototype() {
  Instances& instances = TheInstances();
  std::lock_guard<std::mutex> lock(instances.mutex);
  // Built under the lock, so concurrent first queries make only one prototype; a failed Create
  // leaves it null, and the next call tries again.
  if (!instances.prototype) instances.prototype = Create();
  return instances.prototype.get();
}

// A linear search that matches the handle against each record's plugin pointer, giving end() when
// none matches.
std::vector<LiveInstance>::iterator FindLive(std::vector<LiveInstance>& live, void* instance) {
  return std::find_if(live.begin(), live.end(),
                      [instance](const LiveInstance& known) { return known.plugin == instance; });
}

// The live instance of this handle; a copy, so it stays valid after the lock.
std::optional<LiveInstance> Known(void* instance) {
  // A null handle never matches, so it is refused without taking the lock.
  if (!instance) return std::nullopt;
  Instances& instances = TheInstances();
  std::lock_guard<std::mutex> lock(instances.mutex);
  const auto found = FindLive(instances.live, instance);
  if (found == instances.live.end()) return std::nullopt;
  return *found;
}

// Null when there is no prototype or when the index names no parameter.
ffglqs::Param* PrototypeParam(FFUInt32 index) {
  CFFGLPlugin* prototype = Prototype();
  return prototype ? prototype->GetParamByIndex(index) : nullptr;
}

// These two types carry a string pointer rather than a float in parameter values.
bool IsTextType(FFUInt32 type) {
  return type == ffparam::kText || type == ffparam::kFile;
}

// Order matters: check the context and prototype, build, apply defaults, load GL, enter the
// context, initialise GL, and only then register. On any failure before registration, the
// unique_ptr destroys the unregistered instance.
FFMixed Instantiate(const FFViewport* viewport) {
  // Without a context of the host's current, every GL call would go nowhere or crash.
  void* context = ffglex::CurrentContextHandle();
  if (!viewport || !context || !Prototype()) return Fail();
  std::unique_ptr<CFFGLPlugin> instance = Create();
  if (!instance) return Fail();
  // Only float parameters receive their defaults here; text and file parameters keep whatever the
  // plugin constructed.
  for (FFUInt32 i = 0; i < instance->GetNumParams(); ++i) {
    const ffglqs::Param* param = instance->GetParamByIndex(i);
    if (!IsTextType(param->GetType())) instance->SetFloatParameter(i, param->GetDefault());
  }
  // LoadGL resolves entry points on its first call, which is why it waits until a current context
  // is known.
  if (!ffglex::LoadGL()) return Fail();
  // The token's generation goes into the record, into the LeaveContext calls and into any foreign
  // scope for this instance.
  const ffglex::ContextToken token = ffglex::EnterContext();
  if (instance->InitGL(*viewport) != FF_SUCCESS) {
    // The instance released itself once; abandoning it releases again before it is destroyed.
    instance->DeInitGL();
    ffglex::LeaveContext(context, token.generation);
    return Fail();
  }
  Instances& instances = TheInstances();
  std::lock_guard<std::mutex> lock(instances.mutex);
  // Instances of a destroyed context whose handle this one was given: their names mean nothing
  // here, so their frames are refused and their releases delete nothing.
  for (LiveInstance& known : instances.live)
    if (known.context == context && known.token.generation != token.generation)
      known.context = nullptr;
  // Registered before the handle leaves, so the host's first call with it finds the record; the
  // host holds the handle until DeinstantiateGL.
  instances.live.push_back({instance.get(), context, token});
  return Pointer(instance.release());
}

// Ownership moves out of the registry under the lock, GL release runs after the lock is dropped,
// and the instance is destroyed on return.
FFMixed Deinstantiate(void* handle) {
  Instances& instances = TheInstances();
  std::unique_ptr<CFFGLPlugin> instance;
  void* context = nullptr;
  ffglex::ContextToken token;
  {
    std::lock_guard<std::mutex> lock(instances.mutex);
    const auto found = FindLive(instances.live, handle);
    // An unknown handle, including one already deinstantiated, fails without touching any
    // instance.
    if (!handle || found == instances.live.end()) return Fail();
    instance.reset(found->plugin);
    context = found->context;
    token = found->token;
    instances.live.erase(found);
  }
  // A host that destroyed the instance's context, or made another current, releases it all the
  // same; there its names are someone else's, so they are owed to their own context. The
  // context's token, not its handle, says which: a new context may get a destroyed one's handle.
  {
    // Left empty when the instance's own context is current; otherwise the scope, holding the
    // context and its generation, lasts only for DeInitGL.
    std::optional<ffglex::ForeignContextScope> foreign;
    if (!ffglex::IsOwnContext(context, token)) foreign.emplace(context, token.generation);
    instance->DeInitGL();
  }
  // Uses the same generation that EnterContext gave this instance in Instantiate.
  ffglex::LeaveContext(context, token.generation);
  return UInt(FF_SUCCESS);
}

// Live instances stay registered; only the prototype goes, and the next query builds a fresh one.
FFMixed Deinitialise() {
  Instances& instances = TheInstances();
  std::unique_ptr<CFFGLPlugin> prototype;
  {
    std::lock_guard<std::mutex> lock(instances.mutex);
    // Moved out under the lock and destroyed on return, so the plugin's destructor runs without
    // the mutex held.
    prototype = std::move(instances.prototype);
  }
  ffglex::ForgetOwedNames();
  return UInt(FF_SUCCESS);
}

// The prototype is fetched for every capability, though only the input-count codes read it.
FFMixed Capability(FFUInt32 capability) {
  CFFGLPlugin* prototype = Prototype();
  switch (capability) {
    case 4:  // processes through OpenGL, which every FFGL 2.x plugin does
    case ffcap::kSetTime:
      return UInt(FF_SUPPORTED);
    case ffcap::kMinInputFrames:
      // Fails when no prototype can be made, for example before registration.
      return prototype ? UInt(static_cast<FFUInt32>(prototype->GetMinInputs())) : Fail();
    case ffcap::kMaxInputFrames:
      return prototype ? UInt(static_cast<FFUInt32>(prototype->GetMaxInputs())) : Fail();
    default:
      return UInt(FF_UNSUPPORTED);
  }
}

// Queries answered from the prototype; no GL context is needed.
FFMixed ParameterQuery(FFUInt32 code, FFMixed input) {
  // Meaningful only for the per-index codes below; the record codes read PointerValue instead.
  const FFUInt32 index = input.UIntValue;
  if (code == ffcode::kGetNumParameters) {
    CFFGLPlugin* prototype = Prototype();
    return prototype ? UInt(prototype->GetNumParams()) : Fail();
  }
  if (code == ffcode::kGetRange) {
    // Fills the host's record in place, taking min and max from the prototype's parameter named by
    // parameterNumber.
    auto* range = static_cast<FFRange*>(input.PointerValue);
    const ffglqs::Param* param = range ? PrototypeParam(range->parameterNumber) : nullptr;
    if (!param) return Fail();
    range->min = param->GetRange().min;
    range->max = param->GetRange().max;
    return UInt(FF_SUCCESS);
  }
  if (code == ffcode::kGetParameterElementName || code == ffcode::kGetParameterElementDefault) {
    const auto* element = static_cast<const FFParameterElement*>(input.PointerValue);
    const ffglqs::Param* param = element ? PrototypeParam(element->ParameterNumber) : nullptr;
    // Element numbers run from 0 to GetNumElements() - 1, so a parameter with 3 elements fails
    // element 3.
    if (!param || element->ElementNumber >= param->GetNumElements()) return Fail();
    if (code == ffcode::kGetParameterElementName)
      return Pointer(param->GetElementName(element->ElementNumber));
    // An element's default is its own index as a float: element 2 answers 2.0f through FloatBits.
    return FloatBits(static_cast<float>(element->ElementNumber));
  }
  const ffglqs::Param* param = PrototypeParam(index);
  if (!param) return Fail();
  switch (code) {
    case ffcode::kGetParameterName:
      return Pointer(param->GetName().c_str());
    case ffcode::kGetParameterDisplayName:
      return Pointer(param->GetDisplayName().c_str());
    case ffcode::kGetParameterDefault:
      return FloatBits(param->GetDefault());
    case ffcode::kGetParameterType:
      return UInt(param->GetType());
    case ffcode::kGetNumParameterElements:
      return UInt(param->GetNumElements());
    case ffcode::kGetParameterUsage:
      // Every parameter reports usage 0, visibility true and an empty group.
      return UInt(0);
    case ffcode::kGetParameterVisibility:
      return UInt(FF_TRUE);
    case ffcode::kGetParameterGroup:
      return Pointer(kEmptyText);
    default:
      return Fail();
  }
}

FFMixed InstanceCall(FFUInt32 code, FFMixed input, CFFGLPlugin& instance) {
  switch (code) {
    case ffcode::kProcessOpenGL: {
      const auto* frame = static_cast<const FFProcessOpenGL*>(input.PointerValue);
      return frame ? UInt(instance.ProcessOpenGL(*frame)) : Fail();
    }
    case ffcode::kSetParameter: {
      const auto* set = static_cast<const FFSetParameter*>(input.PointerValue);
      const ffglqs::Param* param = set ? instance.GetParamByIndex(set->ParameterNumber) : nullptr;
      if (!param) return Fail();
      // Text and file parameters take the value's pointer as a string; all others read its low 32
      // bits as a float.
      if (IsTextType(param->GetType()))
        return UInt(instance.SetTextParameter(
            set->ParameterNumber, static_cast<const char*>(set->NewParameterValue.PointerValue)));
      return UInt(
          instance.SetFloatParameter(set->ParameterNumber, FloatFrom(set->NewParameterValue)));
    }
    case ffcode::kGetParameter:
      // The index is checked first, so GetParameter only ever sees parameters that exist.
      return instance.GetParamByIndex(input.UIntValue) ? instance.GetParameter(input.UIntValue)
                                                       : Fail();
    case ffcode::kGetParameterDisplay:
      // A null display string becomes Fail through Pointer.
      return Pointer(instance.GetParameterDisplay(input.UIntValue));
    case ffcode::kGetInputStatus:
      // Any input index below the plugin's maximum answers 1: with a maximum of 2, inputs 0 and 1
      // answer 1 and input 2 fails.
      return static_cast<int>(input.UIntValue) < instance.GetMaxInputs() ? UInt(1) : Fail();
    case ffcode::kSetTime: {
      const auto* seconds = static_cast<const double*>(input.PointerValue);
      // The time arrives as a pointer to a double in seconds.
      return seconds ? UInt(instance.SetTime(*seconds)) : Fail();
    }
    case ffcode::kSetBeatInfo: {
      const auto* beat = static_cast<const FFBeatInfo*>(input.PointerValue);
      return beat ? UInt(instance.SetBeatInfo(beat->bpm, beat->barPhase)) : Fail();
    }
    case ffcode::kResize: {
      const auto* viewport = static_cast<const FFViewport*>(input.PointerValue);
      return viewport ? UInt(instance.Resize(*viewport)) : Fail();
    }
    case ffcode::kGetParameterEvents: {
      auto* events = static_cast<FFParameterEvents*>(input.PointerValue);
      if (!events) return Fail();
      events->count = 0;  // display names never change after construction
      return UInt(FF_SUCCESS);
    }
    default:
      return Fail();
  }
}

// Must list exactly the codes InstanceCall handles, because any code listed here is refused unless
// its handle is live.
bool IsInstanceCall(FFUInt32 code) {
  switch (code) {
    case ffcode::kProcessOpenGL:
    case ffcode::kSetParameter:
    case ffcode::kGetParameter:
    case ffcode::kGetParameterDisplay:
    case ffcode::kGetInputStatus:
    case ffcode::kSetTime:
    case ffcode::kSetBeatInfo:
    case ffcode::kResize:
    case ffcode::kGetParameterEvents:
      return true;
    default:
      return false;
  }
}

FFMixed DispatchUnguarded(FFUInt32 code, FFMixed input, void* handle) {
  if (IsInstanceCall(code)) {
    // A copy, so the registry can change once the lock drops without invalidating this record.
    const std::optional<LiveInstance> instance = Known(handle);
    if (!instance) return Fail();
    // Owed names are paid only on frame calls, and before the context check.
    if (code == ffcode::kProcessOpenGL) ffglex::PayOwedNames();
    // A frame draws with the instance's names, which mean something only on its own context: not
    // on a new one that was given the same handle, whose objects may have those names.
    if (code == ffcode::kProcessOpenGL && !ffglex::IsOwnContext(instance->context, instance->token))
      return Fail();
    return InstanceCall(code, input, *instance->plugin);
  }
  switch (code) {
    case ffcode::kGetInfo:
      return gRegisteredPlugin ? Pointer(&gRegisteredPlugin->GetPluginInfo()) : Fail();
    case ffcode::kGetExtendedInfo:
      return gRegisteredPlugin ? Pointer(&gRegisteredPlugin->GetExtendedInfo()) : Fail();
    case ffcode::kGetPluginShortName:
      return gRegisteredPlugin ? Pointer(gRegisteredPlugin->GetShortName()) : Fail();
    // Accepted with no effect.
    case ffcode::kInitialiseV2:
    case ffcode::kConnect:
    case ffcode::kDisconnect:
    case ffcode::kSetSampleRate:
      return UInt(FF_SUCCESS);
    case ffcode::kSetHostInfo:
      // Host information is checked only for presence and is otherwise ignored.
      return input.PointerValue ? UInt(FF_SUCCESS) : Fail();
    case ffcode::kDeinitialise:
      return Deinitialise();
    case ffcode::kGetPluginCaps:
      return Capability(input.UIntValue);
    case ffcode::kEnablePluginCap:
      // Time is the only capability that can be enabled.
      return UInt(input.UIntValue == ffcap::kSetTime ? FF_SUPPORTED : FF_UNSUPPORTED);
    case ffcode::kInstantiateGL:
      // No handle is involved here; the viewport pointer comes in the input.
      return Instantiate(static_cast<const FFViewport*>(input.PointerValue));
    case ffcode::kDeinstantiateGL:
      return Deinstantiate(handle);
    case ffcode::kGetNumParameters:
    case ffcode::kGetParameterName:
    case ffcode::kGetParameterDisplayName:
    case ffcode::kGetParameterDefault:
    case ffcode::kGetParameterType:
    case ffcode::kGetNumParameterElements:
    case ffcode::kGetParameterUsage:
    case ffcode::kGetParameterVisibility:
    case ffcode::kGetParameterGroup:
    case ffcode::kGetRange:
    case ffcode::kGetParameterElementName:
    case ffcode::kGetParameterElementDefault:
      return ParameterQuery(code, input);
    default:
      // Retired CPU codes, the thumbnail and element setter we do not offer, unknown codes.
      return Fail();
  }
}

}  // namespace

// Registration happens by construction: the last object built becomes the plugin every handler
// answers for, so it must outlive all dispatch calls.
CFFGLPluginInfo::CFFGLPluginInfo(FFPluginFactory pluginFactory, const char* uniqueId,
                                 const char* name, FFUInt32 apiMajor, FFUInt32 apiMinor,
                                 FFUInt32 pluginMajor, FFUInt32 pluginMinor, FFUInt32 pluginType,
                                 const char* description, const char* about)
    : factory(pluginFactory) {
  info.APIMajorVersion = apiMajor;
  info.APIMinorVersion = apiMinor;
  CopyPadded(info.PluginUniqueID, sizeof info.PluginUniqueID, uniqueId);
  CopyPadded(info.PluginName, sizeof info.PluginName, name);
  // One byte short of the 17-byte array, so the last byte stays zero from its initialiser. A
  // 20-character name keeps 16 characters plus a terminator here, while PluginName holds the same
  // 16 characters unterminated.
  CopyPadded(shortName, sizeof shortName - 1, name);
  info.PluginType = pluginType;
  extended.PluginMajorVersion = pluginMajor;
  extended.PluginMinorVersion = pluginMinor;
  extended.Description = description;
  extended.About = about;
  // No extended data block is offered.
  extended.FreeFrameExtendedDataSize = 0;
  extended.FreeFrameExtendedDataBlock = nullptr;
  gRegisteredPlugin = this;
}

namespace ffgl {

FFMixed Dispatch(FFUInt32 functionCode, FFMixed input, void* instance) {
  try {
    // Only exceptions are intercepted; every other answer passes through unchanged.
    return DispatchUnguarded(functionCode, input, instance);
  } catch (...) {
    // Nothing may unwind into a host.
    return Fail();
  }
}

const char* RegisteredPluginName() {
  // Never null, so callers can print the result directly.
  return gRegisteredPlugin ? gRegisteredPlugin->GetShortName() : kEmptyText;
}

void SetLogCallback(FFLogCallback callback) {
  // Storing null clears any earlier callback.
  gLogCallback.store(callback);
}
FFLogCallback GetLogCallback() {
  return gLogCallback.load();
}

// Read under the lock, but the count may already be stale when returned if another thread is
// instantiating or deinstantiating.
int LiveInstanceCount() {
  Instances& instances = TheInstances();
  std::lock_guard<std::mutex> lock(instances.mutex);
  return static_cast<int>(instances.live.size());
}

}  // namespace ffgl
