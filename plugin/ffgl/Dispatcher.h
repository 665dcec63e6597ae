// The entry dispatcher behind plugMain and the plugin's registration record.
#pragma once

#include <string>

#include "plugin/ffgl/FFGLAbi.h"
#include "plugin/ffgl/PluginBase.h"

using FFPluginFactory = FFResult (*)(CFFGLPlugin** instance);

// Built during static initialisation of the library; the dispatcher answers from it.
class CFFGLPluginInfo {
 public:
  CFFGLPluginInfo(FFPluginFactory factory, const char* uniqueId, const char* name,
                  FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor,
                  FFUInt32 pluginType, const char* description, const char* about);

  const FFPluginInfo& GetPluginInfo() const { return info; }
  const FFPluginExtendedInfo& GetExtendedInfo() const { return extended; }
  FFPluginFactory GetFactory() const { return factory; }
  // The name as NUL-terminated text.
  const char* GetShortName() const { return shortName; }

 private:
  FFPluginInfo info{};
  char shortName[17] = {};
  FFPluginExtendedInfo extended{};
  FFPluginFactory factory;
};

namespace ffgl {
// Every function code, null or unknown instance and null pointer is answered; nothing throws.
FFMixed Dispatch(FFUInt32 functionCode, FFMixed input, void* instance);
void SetLogCallback(FFLogCallback callback);
FFLogCallback GetLogCallback();
// A line for the host's log: its callback, or standard error when it set none. Never standard
// output, which a host may be writing its video stream to.
void Log(const std::string& message);
// Number of instances handed to the host and not yet deinstantiated.
int LiveInstanceCount();
// The registered plugin's display name as NUL-terminated text; empty before registration.
const char* RegisteredPluginName();
}  // namespace ffgl
