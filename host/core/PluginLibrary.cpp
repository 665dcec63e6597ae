/*
 * Loads an FFGL plugin library and speaks to it only through its plugMain entry point, packing
 * arguments into FFMixed and unpacking the answers. Load screens the file, trial-runs it in a
 * child process, opens it and finds the exports. FromEntryPoints then installs the log callback
 * and initialises the plugin. Info and Parameters turn the plugin's query codes into plain
 * structs. Log messages from every plugin go through one process-wide sink guarded by a mutex.
 */
#include "host/core/PluginLibrary.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <mutex>
#include <utility>

#include "host/core/DynamicLibrary.h"
#include "host/core/LibraryFile.h"
#include "host/core/PluginTrial.h"

namespace zc::host {

// The pointer member is written first so the whole union starts cleared before the 32-bit value is
// stored over part of it.
FFMixed MixedUInt(FFUInt32 value) {
  FFMixed mixed;
  mixed.PointerValue = nullptr;
  mixed.UIntValue = value;
  return mixed;
}

// memcpy carries the float's bit pattern unchanged: 1.0f travels as 0x3F800000.
FFMixed MixedFloat(float value) {
  FFUInt32 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return MixedUInt(bits);
}

FFMixed MixedPointer(const void* pointer) {
  FFMixed mixed;
  mixed.PointerValue = const_cast<void*>(pointer);
  return mixed;
}

float FloatOf(FFMixed value) {
  float result = 0.0f;
  std::memcpy(&result, &value.UIntValue, sizeof result);
  return result;
}

// The address is compared as an integer, so an answer equal to FF_FAIL reads as null, and a null
// answer stays null.
const void* PointerOf(FFMixed value) {
  const auto raw = reinterpret_cast<std::uintptr_t>(value.PointerValue);
  return raw == FF_FAIL ? nullptr : value.PointerValue;
}

namespace {

std::mutex logMutex;
PluginLibrary::LogSink logSink;

// The lock is held across the sink call, so SetLogSink cannot swap the sink mid-delivery and
// messages from plugins on different threads do not interleave. A null message becomes empty text.
void ReceiveLog(const char* message) {
  const std::string text = message ? message : "";
  std::lock_guard<std::mutex> lock(logMutex);
  if (logSink)
    logSink(text);
  else
    std::cerr << "plugin: " << text << '\n';
}

// Plugins fixed at FFGL 2.1; the version the host speaks travels as major and minor.
constexpr FFUInt32 kHostApiVersion[2] = {2, 1};

// Stops at the first NUL or at capacity, whichever comes first, so a four-character ID with no
// terminator yields all four characters.
std::string FixedText(const char* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != '\0') ++length;
  return std::string(text, length);
}

// A null or failed answer gives empty text.
std::string TextOf(FFMixed value) {
  const char* text = static_cast<const char*>(PointerOf(value));
  return text ? std::string(text) : std::string();
}

}  // namespace

void PluginLibrary::SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(logMutex);
  logSink = std::move(sink);
}

// Each stage must pass before the next runs. The opened library is handed to the plugin only after
// initialisation succeeds; on any failure, the local pointer closes it on return.
std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<PluginLibrary> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // The system's loader trusts the file's headers; a file they do not fit can crash it.
  const std::string problem = LibraryFileProblem(path);
  if (!problem.empty()) return fail(problem);
  // Nor can any check tell whether the code crashes: a child process runs it first.
  const std::string crash = PluginTrialProblem(path);
  if (!crash.empty()) return fail("cannot load " + path + ": " + crash);
  std::string reason;
  std::unique_ptr<DynamicLibrary> library = DynamicLibrary::Open(path, &reason);
  if (!library) return fail("cannot open " + path + ": " + LoaderMessage(reason));
  auto plugMain = reinterpret_cast<FFPlugMainFn>(library->Symbol("plugMain"));
  if (!plugMain) return fail(path + " is not an FFGL plugin: it exports no plugMain");
  auto setLog = reinterpret_cast<FFSetLogCallbackFn>(library->Symbol("SetLogCallback"));
  std::unique_ptr<PluginLibrary> plugin = FromEntryPoints(plugMain, setLog, &reason);
  if (!plugin) return fail(path + ": " + reason);
  plugin->library = std::move(library);
  return plugin;
}

std::unique_ptr<PluginLibrary> PluginLibrary::FromEntryPoints(FFPlugMainFn plugMain,
                                                              FFSetLogCallbackFn setLog,
                                                              std::string* error) {
  // Installed before initialising, so messages written during initialisation reach the sink.
  if (setLog) setLog(&ReceiveLog);
  std::unique_ptr<PluginLibrary> plugin(new PluginLibrary(nullptr, plugMain));
  // The host version goes as a pointer to the two-element array, major then minor.
  if (plugin->Call(ffcode::kInitialiseV2, MixedPointer(kHostApiVersion)).UIntValue != FF_SUCCESS) {
    if (error) *error = "the plugin refused to initialise";
    return nullptr;
  }
  plugin->initialised = true;
  return plugin;
}

PluginLibrary::PluginLibrary(std::unique_ptr<DynamicLibrary> library, FFPlugMainFn plugMain)
    : library(std::move(library)), plugMain(plugMain) {}

// The library member is destroyed after this body, so Deinitialise still runs with the plugin's
// code loaded. A plugin that never initialised is not deinitialised.
PluginLibrary::~PluginLibrary() {
  if (initialised) Deinitialise();
}

FFMixed PluginLibrary::Call(FFUInt32 code, FFMixed input, void* instance) const {
  return plugMain(code, input, instance);
}

// The flag is cleared before the call, so the destructor never repeats it, even when the plugin
// refuses.
bool PluginLibrary::Deinitialise() {
  initialised = false;
  return Call(ffcode::kDeinitialise, MixedUInt(0)).UIntValue == FF_SUCCESS;
}

// Both records are fetched before the check, and the strings are copied out at once rather than
// keeping pointers into the plugin.
std::optional<PluginInfo> PluginLibrary::Info() const {
  const auto* record =
      static_cast<const FFPluginInfo*>(PointerOf(Call(ffcode::kGetInfo, MixedUInt(0))));
  const auto* extended = static_cast<const FFPluginExtendedInfo*>(
      PointerOf(Call(ffcode::kGetExtendedInfo, MixedUInt(0))));
  if (!record || !extended) return std::nullopt;
  PluginInfo info;
  info.uniqueId = FixedText(record->PluginUniqueID, sizeof record->PluginUniqueID);
  info.name = FixedText(record->PluginName, sizeof record->PluginName);
  info.apiMajor = record->APIMajorVersion;
  info.apiMinor = record->APIMinorVersion;
  info.type = record->PluginType;
  info.pluginMajor = extended->PluginMajorVersion;
  info.pluginMinor = extended->PluginMinorVersion;
  info.description = extended->Description ? extended->Description : "";
  info.about = extended->About ? extended->About : "";
  info.minInputs = Call(ffcode::kGetPluginCaps, MixedUInt(ffcap::kMinInputFrames)).UIntValue;
  info.maxInputs = Call(ffcode::kGetPluginCaps, MixedUInt(ffcap::kMaxInputFrames)).UIntValue;
  return info;
}

// A count of FF_FAIL gives an empty list. Each parameter is queried by index.
std::vector<ParameterInfo> PluginLibrary::Parameters() const {
  const FFUInt32 count = Call(ffcode::kGetNumParameters, MixedUInt(0)).UIntValue;
  if (count == FF_FAIL) return {};
  std::vector<ParameterInfo> parameters(count);
  for (FFUInt32 index = 0; index < count; ++index) {
    ParameterInfo& parameter = parameters[index];
    parameter.index = index;
    parameter.name = TextOf(Call(ffcode::kGetParameterName, MixedUInt(index)));
    parameter.displayName = TextOf(Call(ffcode::kGetParameterDisplayName, MixedUInt(index)));
    parameter.type = Call(ffcode::kGetParameterType, MixedUInt(index)).UIntValue;
    const FFMixed defaultValue = Call(ffcode::kGetParameterDefault, MixedUInt(index));
    if (parameter.type == ffparam::kText || parameter.type == ffparam::kFile)
      parameter.defaultText = TextOf(defaultValue);
    else
      parameter.defaultValue = FloatOf(defaultValue);
    // The range request carries the index. When the plugin refuses it, hasRange is false and min
    // and max keep 0.
    FFRange range{index, 0.0f, 0.0f};
    parameter.hasRange = Call(ffcode::kGetRange, MixedPointer(&range)).UIntValue == FF_SUCCESS;
    parameter.min = range.min;
    parameter.max = range.max;
    if (parameter.type != ffparam::kOption) continue;
    const FFUInt32 labels = Call(ffcode::kGetNumParameterElements, MixedUInt(index)).UIntValue;
    // A label count of FF_FAIL leaves the option lists empty; labels and values are pushed in
    // pairs, so both vectors stay the same length.
    for (FFUInt32 element = 0; labels != FF_FAIL && element < labels; ++element) {
      FFParameterElement which{index, element};
      parameter.options.push_back(
          TextOf(Call(ffcode::kGetParameterElementName, MixedPointer(&which))));
      const FFMixed value = Call(ffcode::kGetParameterElementDefault, MixedPointer(&which));
      // A plugin that keeps its element values to itself takes the label's index.
      parameter.optionValues.push_back(value.UIntValue == FF_FAIL ? static_cast<float>(element)
                                                                  : FloatOf(value));
    }
  }
  return parameters;
}

// Compares, with letter case counted, against name only and not the display name, and answers the
// first match.
std::optional<FFUInt32> PluginLibrary::ParameterIndex(std::string_view name) const {
  const FFUInt32 count = Call(ffcode::kGetNumParameters, MixedUInt(0)).UIntValue;
  for (FFUInt32 index = 0; count != FF_FAIL && index < count; ++index)
    if (TextOf(Call(ffcode::kGetParameterName, MixedUInt(index))) == name) return index;
  return std::nullopt;
}

}  // namespace zc::host
