/*
 * Drives one plugin instance frame by frame. The constructor creates the instance and the host's
 * side: an input texture holding the figure, an output texture attached to a framebuffer, and a
 * CopyUnit. Prepare advances the time and binds the framebuffer, and Process makes the plugin's
 * frame call. TimedFrame runs the two with the GPU idle on both sides. Resize and the destructor
 * release the host's side; Resize then builds it again.
 */
#include "bench/SteadyFrame.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

#include "bench/GlCallCounter.h"
#include "host/core/CountingNew.h"
#include "host/media/DemoFigure.h"

namespace zc::bench {

namespace {
// Each Prepare adds 1/30 s, so after 30 frames the time is 1.0.
constexpr double kFramesPerSecond = 30.0;
}  // namespace

// For example, 1500 microseconds gives 1.5.
double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// An option's position in the list is the value sent, so the third label sets 2.0f. If a parameter
// refuses the value, the search goes on; the function throws only when no parameter accepted the
// label.
void SetOption(const host::PluginLibrary& plugin, host::PluginInstance& instance,
               const std::string& name, const std::string& label) {
  for (const host::ParameterInfo& parameter : plugin.Parameters()) {
    if (parameter.name != name) continue;
    for (std::size_t option = 0; option < parameter.options.size(); ++option)
      if (parameter.options[option] == label &&
          instance.SetParameter(parameter.index, static_cast<float>(option)))
        return;
  }
  throw std::runtime_error("the plugin has no " + name + " option \"" + label + "\"");
}

// Switching off only sets Material; Debris keeps whatever value it had.
void SwitchDebris(const host::PluginLibrary& plugin, host::PluginInstance& instance, bool on) {
  SetOption(plugin, instance, "Material", on ? "Corvas" : "None");
  if (on && !instance.SetParameter("Debris", 1.0f))
    throw std::runtime_error("the plugin refused Debris 1");
}

SteadyFrame::SteadyFrame(const host::PluginLibrary& plugin, int frameWidth, int frameHeight,
                         bool movingFigure)
    : width(frameWidth), height(frameHeight), moving(movingFigure) {
  std::string error;
  instance = host::PluginInstance::Create(plugin, {width, height}, &error);
  if (!instance) throw std::runtime_error(error);
  // Needs width and height, which the member initializers have already set.
  MakeHostSide();
}

void SteadyFrame::WarmUp(int frames) {
  for (int frame = 0; frame < frames; ++frame)
    if (!Prepare() || !Process()) throw std::runtime_error("the plugin refused a warm-up frame");
  // Makes sure the warm-up work has finished before any timed frame starts.
  glFinish();
}

SteadyFrame::~SteadyFrame() {
  // The instance goes first, before the textures and framebuffer it was given are deleted.
  instance.reset();
  ReleaseHostSide();
}

void SteadyFrame::MakeHostSide() {
  const auto figure = BottomUp(host::DemoFigure(width, height, time));
  // The FFGL texture's width, height, hardware width and hardware height are all the frame size,
  // with no padding.
  input = {static_cast<FFUInt32>(width), static_cast<FFUInt32>(height),
           static_cast<FFUInt32>(width), static_cast<FFUInt32>(height),
           MakeTexture(width, height, figure.data())};
  output = MakeTexture(width, height, nullptr);
  copy = std::make_unique<CopyUnit>(width, height, figure.data());
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
  // Creation leaves framebuffer 0 bound; Prepare binds this one for each frame.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SteadyFrame::ReleaseHostSide() {
  copy.reset();
  glDeleteFramebuffers(1, &framebuffer);
  const GLuint textures[] = {input.Handle, output};
  glDeleteTextures(2, textures);
}

bool SteadyFrame::Prepare() {
  time += 1.0 / kFramesPerSecond;
  // Only a moving figure is uploaded again; a still one keeps the picture from MakeHostSide.
  if (moving) {
    const auto figure = BottomUp(host::DemoFigure(width, height, time));
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    figure.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  // Keeps the upload and earlier GPU work out of the time that follows.
  glFinish();
  return instance->SetTime(time);
}

bool SteadyFrame::Process() {
  FFTexture* inputs[] = {&input};
  FFProcessOpenGL frame{1, inputs, framebuffer};
  // The counting window holds only the plugin's call, so the host's GL calls in Prepare are not
  // counted.
  CountGlCalls(true);
  host::CountAllocations(true);
  const FFUInt32 answer =
      instance->Call(ffcode::kProcessOpenGL, host::MixedPointer(&frame)).UIntValue;
  host::CountAllocations(false);
  CountGlCalls(false);
  return answer == FF_SUCCESS;
}

double SteadyFrame::TimedFrame() {
  // A refused SetTime gives NaN without timing anything.
  if (!Prepare()) return std::numeric_limits<double>::quiet_NaN();
  const Clock::time_point start = Clock::now();
  const bool drawn = Process();
  glFinish();
  const double ms = Milliseconds(Clock::now() - start);
  return drawn ? ms : std::numeric_limits<double>::quiet_NaN();
}

bool SteadyFrame::Resize(int newWidth, int newHeight) {
  // On refusal, the host's side stays at the old size and nothing changes.
  if (!instance->Resize(newWidth, newHeight)) return false;
  ReleaseHostSide();
  width = newWidth;
  height = newHeight;
  MakeHostSide();
  return true;
}

double SteadyFrame::CopyTime() const {
  // Both waits are needed so that only the copy's GPU work falls inside the time.
  glFinish();
  const Clock::time_point start = Clock::now();
  copy->Draw();
  glFinish();
  return Milliseconds(Clock::now() - start);
}

}  // namespace zc::bench
