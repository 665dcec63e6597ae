// A plugin instance in a host's GL context, drawing from the host's texture into the host's
// framebuffer: the calls every host makes, whatever owns the GL objects around them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/core/PluginLibrary.h"
#include "plugin/ffgl/GL.h"

namespace zc::host {

class HostedInstance {
 public:
  // Instantiates (code 18) with viewport (0, 0, width, height) in the current GL context, which
  // must be current for every later call, the destructor included; the library must outlive this.
  static std::unique_ptr<HostedInstance> Create(const PluginLibrary& library, int width, int height,
                                                std::string* error);
  // Deinstantiates if that has not happened yet.
  ~HostedInstance();
  HostedInstance(const HostedInstance&) = delete;
  HostedInstance& operator=(const HostedInstance&) = delete;

  // The instance pointer the plugin handed out.
  void* Id() const { return id; }
  // One raw plugMain call for this instance.
  FFMixed Call(FFUInt32 code, FFMixed input) const;

  bool SetTime(double seconds);
  bool SetBeat(float bpm, float barPhase);
  // False when the plugin has no such parameter or refuses the value.
  bool SetParameter(std::string_view name, float value);
  bool SetParameter(FFUInt32 index, float value);
  // The value the plugin holds (code 9) and the text it shows for it (code 7).
  float ParameterValue(FFUInt32 index) const;
  std::string ParameterText(FFUInt32 index) const;
  // Code 23 with the new viewport.
  bool Resize(int width, int height);
  // One frame (code 17) from the input texture into the host framebuffer, with the host's
  // viewport and bindings as they are.
  bool Process(const FFTexture& input, GLuint hostFramebuffer);
  // Code 19; the instance must not be used afterwards.
  bool Deinstantiate();
  // Forgets the plugin's instance without deinstantiating it, as a host that unloads the library
  // with instances live does.
  void Abandon() { id = nullptr; }

 private:
  explicit HostedInstance(const PluginLibrary& library) : library(library) {}
  const PluginLibrary& library;
  void* id = nullptr;
};

}  // namespace zc::host
