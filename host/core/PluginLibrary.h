// An FFGL 2.x plugin library as a host sees it: everything goes through its plugMain.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/ffgl/FFGLAbi.h"

namespace zc::host {

class DynamicLibrary;

// Arguments as a careful host builds them: the half a value does not use is zero.
FFMixed MixedUInt(FFUInt32 value);
FFMixed MixedFloat(float value);
FFMixed MixedPointer(const void* pointer);
float FloatOf(FFMixed value);
// What a pointer-returning code answered; null for 0 and for the failure code.
const void* PointerOf(FFMixed value);

struct PluginInfo {
  std::string uniqueId;  // the record's four characters
  std::string name;      // up to sixteen characters
  FFUInt32 apiMajor = 0;
  FFUInt32 apiMinor = 0;
  FFUInt32 pluginMajor = 0;
  FFUInt32 pluginMinor = 0;
  FFUInt32 type = 0;  // fftype
  std::string description;
  std::string about;
  FFUInt32 minInputs = 0;  // capability answers
  FFUInt32 maxInputs = 0;
};

struct ParameterInfo {
  FFUInt32 index = 0;
  std::string name;
  std::string displayName;
  FFUInt32 type = 0;  // ffparam
  float defaultValue = 0.0f;
  std::string defaultText;  // text and file parameters hand their default as text
  bool hasRange = false;
  float min = 0.0f;
  float max = 0.0f;
  std::vector<std::string> options;  // labels of an option parameter, in index order
  std::vector<float> optionValues;   // the value that sets each label
};

class PluginLibrary {
 public:
  // Checks the file against its headers, opens the library, finds its two exports and
  // initialises it (code 34) as hosts do.
  // Null, with the reason in error, for anything that is not a usable FFGL plugin.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
  // A plugin whose entry points are already in this process (a plugin linked into a test),
  // initialised as Load does.
  static std::unique_ptr<PluginLibrary> FromEntryPoints(FFPlugMainFn plugMain,
                                                        FFSetLogCallbackFn setLog,
                                                        std::string* error);
  // Deinitialises the plugin if that has not happened yet, then unloads it.
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // One raw plugMain call, for requests the methods below do not cover.
  FFMixed Call(FFUInt32 code, FFMixed input, void* instance = nullptr) const;

  // The information record, extended information and input counts; empty if any is refused.
  std::optional<PluginInfo> Info() const;
  // Every parameter as the host's queries describe it; needs no GL context.
  std::vector<ParameterInfo> Parameters() const;
  // Index of the parameter with exactly this name; empty when there is none.
  std::optional<FFUInt32> ParameterIndex(std::string_view name) const;

  // Code 2; the library must not be used afterwards.
  bool Deinitialise();

  // Where the log callback of every loaded plugin delivers; standard error by default.
  using LogSink = std::function<void(const std::string& message)>;
  static void SetLogSink(LogSink sink);

 private:
  PluginLibrary(std::unique_ptr<DynamicLibrary> library, FFPlugMainFn plugMain);
  std::unique_ptr<DynamicLibrary> library;
  FFPlugMainFn plugMain;
  bool initialised = false;
};

}  // namespace zc::host
