// One plugin instance driven as a real host drives it, with the host's own GL objects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/GlState.h"
#include "host/core/HostedInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/Image.h"

namespace zc::host {

struct InstanceOptions {
  int width = 0;  // the host framebuffer and its viewport
  int height = 0;
  // Allocated input texture beyond the visible picture, filled with inputMargin (RGBA), as hosts
  // hand over textures rounded up in size.
  int inputPaddingX = 0;
  int inputPaddingY = 0;
  std::array<std::uint8_t, 4> inputMargin{};
  // An RGBA32F host framebuffer in place of RGBA8, so that NaN and out-of-range output show.
  bool floatOutput = false;
  // An sRGB-encoded RGBA8 host framebuffer, as hosts that manage colour use.
  bool srgbOutput = false;
  // Around each frame the host leaves its own drawing settings on: blending, a small scissor
  // box, depth and stencil tests, culling of both faces, a partial colour mask, sRGB conversion,
  // line polygons and a small pixel-unpack buffer.
  bool hostileSettings = false;
};

class PluginInstance {
 public:
  // Instantiates (code 18) with viewport (0, 0, width, height). A GL context must be current
  // here and for every later call, the destructor included; the library must outlive this.
  static std::unique_ptr<PluginInstance> Create(const PluginLibrary& library,
                                                const InstanceOptions& options, std::string* error);
  // Deinstantiates if that has not happened yet, then frees the host's GL objects if the context
  // they were made on is current (when it is not, they went with it or are out of reach).
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // The instance pointer the plugin handed out.
  void* Id() const { return plugin ? plugin->Id() : nullptr; }
  // How long the plugin's instantiate call took, the GPU idle before and after it.
  double InstantiateMilliseconds() const { return instantiateMs; }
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
  // Code 23 with the new viewport; the host framebuffer follows the new size.
  bool Resize(int width, int height);
  // Uploads the picture as the input texture, binds the host framebuffer, viewport and a
  // lived-in host state, and asks for one frame (code 17).
  bool Process(const Image& input);
  // The same with the picture already bottom row first, as GL keeps it (width × height × 4
  // premultiplied bytes): uploaded as it is, no copy on the way.
  bool ProcessBottomUp(const std::uint8_t* rgba, int inputWidth, int inputHeight);
  // Code 19; the instance must not be used afterwards.
  bool Deinstantiate();
  // Forgets the plugin's instance without deinstantiating it, as a host that unloads the library
  // with instances live does.
  void Abandon() { plugin->Abandon(); }

  int Width() const { return width; }
  int Height() const { return height; }
  // The host framebuffer after the last frame (float output is clamped and rounded).
  Image ReadOutput() const;
  FloatImage ReadOutputFloat() const;
  // The host framebuffer's colour texture, bottom row first as GL keeps it.
  GLuint OutputTexture() const { return outputTexture; }
  // Bindings the last Process call did not give back as it found them; empty when all were.
  const std::vector<std::string>& StateChanges() const { return stateChanges; }

 private:
  explicit PluginInstance(const InstanceOptions& options);
  bool MakeOutput();
  void UploadInput(const std::uint8_t* bottomUp, int inputWidth, int inputHeight);
  void ReadInto(GLenum type, void* pixels) const;
  void BindHostState() const;
  void UnbindHostState() const;
  void ApplyHostileSettings() const;
  static void ResetSettings();
  template <typename Channel>
  BasicImage<Channel> ReadPixels(GLenum type) const;

  InstanceOptions options;
  std::unique_ptr<HostedInstance> plugin;
  void* context = nullptr;  // the GL context the host's objects were made on
  int width;
  int height;
  GLuint outputTexture = 0;
  GLuint outputFramebuffer = 0;
  GLuint inputTexture = 0;
  FFTexture inputRecord{};
  // The lived-in state: none of it at GL defaults, so a plugin that resets instead of
  // restoring is caught.
  GLuint hostProgram = 0;
  double instantiateMs = 0.0;
  GLuint hostVertexArray = 0;
  GLuint hostBuffer = 0;
  GLuint sentinelTexture = 0;
  GLuint hostUnpackBuffer = 0;
  std::vector<std::string> stateChanges;
};

// Frame times from start at a fixed rate.
std::vector<double> FrameTimes(double start, double framesPerSecond, int count);

// Where in its bar the music is at a time: 0 to 1, four beats to the bar, the first bar
// starting at time 0.
float BarPhase(double time, double bpm);

// Feeds one frame per time: sets the time, in host units of which a second holds
// hostUnitsPerSecond (and with bpm above 0 the beat, its bar phase advancing with the time),
// processes the picture the source makes for it and hands the instance to the sink. False at the
// first refused call or when the sink says stop.
using FrameSource = std::function<Image(double time)>;
using FrameSink = std::function<bool(const PluginInstance& instance, double time)>;
bool RunFrames(PluginInstance& instance, const FrameSource& source,
               const std::vector<double>& times, const FrameSink& sink, double bpm = 0.0,
               double hostUnitsPerSecond = 1.0);

}  // namespace zc::host
