/*
 * Hosts one plugin instance the way a real host would, with GL objects of its own: a trivial
 * program, a vertex array, a buffer, a 1×1 black sentinel texture, an output framebuffer and, with
 * hostile settings, a pixel-unpack buffer. For each frame, Process flips the picture into GL's
 * bottom-up order and UploadInput copies it into a padded input texture. BindHostState then sets a
 * non-default host state, the plugin draws into the output framebuffer, and GlBindings captured
 * before and after are compared into stateChanges before UnbindHostState clears everything.
 * ReadPixels reads the framebuffer back and flips it top-down again. A GL context must be current
 * for every call.
 */
#include "host/core/PluginInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "host/core/GlProgram.h"
#include "plugin/ffgl/Platform.h"

namespace zc::host {

namespace {

// Units whose 2D binding the state check watches: all a plugin's passes plausibly touch.
constexpr int kWatchedUnits = 32;
// The host leaves a unit other than 0 active, as a host in the middle of its own work would.
constexpr int kHostActiveUnit = 1;

// Capped by what the driver offers, so the binding loops never name a unit it lacks. For example,
// a driver reporting 16 gives 16, and one reporting 192 gives 32.
int WatchedUnits() {
  GLint available = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &available);
  return std::min(kWatchedUnits, static_cast<int>(available));
}

// A trivial program of the host's own, left bound around each frame.
GLuint MakeHostProgram() {
  // LinkProgram answers 0 when linking fails, which Create reports as a failure to make the host's
  // objects.
  return LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }",
                     "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(0.0); }",
                     nullptr);
}

// Swaps whole rows from the outside in, so one call turns top-down order into bottom-up and a
// second turns it back. A row is width × 4 channels, which serves byte and float images alike.
// With height 5, rows 0↔4 and 1↔3 swap and row 2 stays.
template <typename Channel>
void FlipRows(BasicImage<Channel>* image) {
  const auto rowLength = static_cast<std::ptrdiff_t>(image->width) * 4;
  for (int top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(image->Pixel(0, top), image->Pixel(0, top) + rowLength,
                     image->Pixel(0, bottom));
}

}  // namespace

// width and height start at the option values but follow Resize, while options keeps the size
// given at creation.
PluginInstance::PluginInstance(const InstanceOptions& options)
    : options(options), width(options.width), height(options.height) {}

std::unique_ptr<PluginInstance> PluginInstance::Create(const PluginLibrary& library,
                                                       const InstanceOptions& options,
                                                       std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<PluginInstance> {
    if (error) *error = why;
    return nullptr;
  };
  // Checked before any object is made, because every name below belongs to the current context.
  // The destructor frees them only when this same context is current.
  if (!ffglex::CurrentContextHandle()) return fail("no GL context is current");
  if (options.width <= 0 || options.height <= 0 || options.inputPaddingX < 0 ||
      options.inputPaddingY < 0)
    return fail("the output needs a positive size and the input padding none below zero");

  // The constructor is private, so the instance is made with new rather than make_unique.
  std::unique_ptr<PluginInstance> instance(new PluginInstance(options));
  instance->context = ffglex::CurrentContextHandle();
  instance->hostProgram = MakeHostProgram();
  glGenVertexArrays(1, &instance->hostVertexArray);
  glGenBuffers(1, &instance->hostBuffer);
  const std::uint8_t black[4] = {0, 0, 0, 255};
  // BindHostState binds this texture on every watched unit except 0, so a plugin that changes
  // those bindings shows up in the comparison of bindings.
  instance->sentinelTexture = MakeTexture(GL_RGBA8, 1, 1, GL_UNSIGNED_BYTE, black);
  // While bound, this buffer makes GL read the data pointer of a texture upload as an offset into
  // these four bytes instead of as client memory.
  if (options.hostileSettings) {
    glGenBuffers(1, &instance->hostUnpackBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, instance->hostUnpackBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof black, black, GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  // Returning here destroys the instance. Its plugin is still null and the context still current,
  // so the destructor frees whatever was already made.
  if (!instance->hostProgram || !instance->MakeOutput())
    return fail("the host's own GL objects could not be made");

  // The GPU is drained on both sides, so instantiateMs counts the plugin's instantiate with the
  // GPU work it queued, and none of the host's own uploads.
  glFinish();
  const auto start = std::chrono::steady_clock::now();
  instance->plugin = HostedInstance::Create(library, options.width, options.height, error);
  glFinish();
  instance->instantiateMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // HostedInstance::Create has written its own reason into error; the half-built instance is freed
  // on return.
  if (!instance->plugin) return nullptr;
  return instance;
}

// The plugin goes first, while the context is still current and the host's objects still exist.
// Deleting names on a different context would hit unrelated objects, hence the check. glDelete*
// ignores the name 0, so objects never made are harmless here.
PluginInstance::~PluginInstance() {
  plugin.reset();
  if (ffglex::CurrentContextHandle() != context) return;
  glDeleteFramebuffers(1, &outputFramebuffer);
  const GLuint textures[] = {outputTexture, inputTexture, sentinelTexture};
  glDeleteTextures(3, textures);
  glDeleteBuffers(1, &hostBuffer);
  glDeleteBuffers(1, &hostUnpackBuffer);
  glDeleteVertexArrays(1, &hostVertexArray);
  glDeleteProgram(hostProgram);
}

FFMixed PluginInstance::Call(FFUInt32 code, FFMixed input) const {
  return plugin->Call(code, input);
}

bool PluginInstance::SetTime(double seconds) {
  return plugin->SetTime(seconds);
}

bool PluginInstance::SetBeat(float bpm, float barPhase) {
  return plugin->SetBeat(bpm, barPhase);
}

bool PluginInstance::SetParameter(std::string_view name, float value) {
  return plugin->SetParameter(name, value);
}

bool PluginInstance::SetParameter(FFUInt32 index, float value) {
  return plugin->SetParameter(index, value);
}

float PluginInstance::ParameterValue(FFUInt32 index) const {
  return plugin->ParameterValue(index);
}

std::string PluginInstance::ParameterText(FFUInt32 index) const {
  return plugin->ParameterText(index);
}

// The plugin is asked first: on refusal the old size and framebuffer stay. The input texture
// follows the size of the next picture, not this one.
bool PluginInstance::Resize(int newWidth, int newHeight) {
  if (!plugin->Resize(newWidth, newHeight)) return false;
  width = newWidth;
  height = newHeight;
  return MakeOutput();
}

// A copy, because the input is const and GL wants the bottom row first; ProcessBottomUp avoids it.
bool PluginInstance::Process(const Image& input) {
  Image bottomUp = input;
  FlipRows(&bottomUp);
  return ProcessBottomUp(bottomUp.rgba.data(), input.width, input.height);
}

bool PluginInstance::ProcessBottomUp(const std::uint8_t* rgba, int inputWidth, int inputHeight) {
  // Upload comes before BindHostState for two reasons. UploadInput binds and unbinds a texture on
  // the active unit, which would otherwise clear unit 1's sentinel. And with the hostile unpack
  // buffer bound, the upload pointer would be read as an offset into that buffer.
  UploadInput(rgba, inputWidth, inputHeight);
  const int units = WatchedUnits();
  BindHostState();
  // Captured after the host state is set, so the baseline is the state the plugin found, not GL's
  // defaults.
  const GlBindings before = GlBindings::Capture(units);
  const bool processed = plugin->Process(inputRecord, outputFramebuffer);
  stateChanges = Differences(before, GlBindings::Capture(units));
  UnbindHostState();
  return processed;
}

bool PluginInstance::Deinstantiate() {
  return plugin->Deinstantiate();
}

Image PluginInstance::ReadOutput() const {
  return ReadPixels<std::uint8_t>(GL_UNSIGNED_BYTE);
}

FloatImage PluginInstance::ReadOutputFloat() const {
  return ReadPixels<float>(GL_FLOAT);
}

// Deletes the old objects first so Resize can call it again; on the first call the names are 0 and
// ignored. floatOutput wins over srgbOutput when both are set. Leaves the default framebuffer
// bound and answers whether the new one is complete.
bool PluginInstance::MakeOutput() {
  glDeleteFramebuffers(1, &outputFramebuffer);
  glDeleteTextures(1, &outputTexture);
  const GLenum byteFormat = options.srgbOutput ? GL_SRGB8_ALPHA8 : GL_RGBA8;
  outputTexture = options.floatOutput
                      ? MakeTexture(GL_RGBA32F, width, height, GL_FLOAT, nullptr)
                      : MakeTexture(byteFormat, width, height, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &outputFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

// The texture is picture size plus padding: 640×360 with padding 0×8 gives 640×368. It is remade
// only when that size changes. Otherwise only the picture's rectangle is overwritten, and the
// margin filled at creation stays.
void PluginInstance::UploadInput(const std::uint8_t* bottomUp, int inputWidth, int inputHeight) {
  const auto hardwareWidth = static_cast<FFUInt32>(inputWidth + options.inputPaddingX);
  const auto hardwareHeight = static_cast<FFUInt32>(inputHeight + options.inputPaddingY);
  if (!inputTexture || inputRecord.HardwareWidth != hardwareWidth ||
      inputRecord.HardwareHeight != hardwareHeight) {
    glDeleteTextures(1, &inputTexture);
    // Filled, so the part beyond the picture holds the margin and no stale texels.
    std::vector<std::uint8_t> filled(static_cast<size_t>(hardwareWidth) * hardwareHeight * 4);
    // i % 4 picks the channel, so every texel receives the four inputMargin bytes.
    for (size_t i = 0; i < filled.size(); ++i) filled[i] = options.inputMargin[i % 4];
    inputTexture = MakeTexture(GL_RGBA8, static_cast<int>(hardwareWidth),
                               static_cast<int>(hardwareHeight), GL_UNSIGNED_BYTE, filled.data());
  }
  inputRecord = FFTexture{static_cast<FFUInt32>(inputWidth), static_cast<FFUInt32>(inputHeight),
                          hardwareWidth, hardwareHeight, inputTexture};
  glBindTexture(GL_TEXTURE_2D, inputTexture);
  // The picture sits at the bottom-left corner, with the margin to its right and above it. Rows of
  // width × 4 bytes always suit GL's default unpack alignment of 4.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, inputWidth, inputHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                  bottomUp);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Clears to transparent black first, so a plugin that draws nothing leaves zeros. Unit 0 holds the
// input and every other watched unit the sentinel, and unit 1 is left active.
void PluginInstance::BindHostState() const {
  glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A clear colour of the host's own, which a plugin that clears must give back.
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glUseProgram(hostProgram);
  glBindVertexArray(hostVertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, hostBuffer);
  const int units = WatchedUnits();
  for (int unit = 0; unit < units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, unit == 0 ? inputTexture : sentinelTexture);
  }
  glActiveTexture(GL_TEXTURE0 + kHostActiveUnit);
  if (options.hostileSettings) ApplyHostileSettings();
}

void PluginInstance::ApplyHostileSettings() const {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_SCISSOR_TEST);
  // For a 1920×1080 output the box starts at (480, 270) and is 640×360.
  glScissor(width / 4, height / 4, width / 3, height / 3);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NEVER, 0, 0xFFu);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostUnpackBuffer);
}

// Every setting ApplyHostileSettings changes, back at GL's default.
void PluginInstance::ResetSettings() {
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Runs after the plugin's frame, so every watched unit is empty and unit 0 is active when the next
// UploadInput binds its texture.
void PluginInstance::UnbindHostState() const {
  if (options.hostileSettings) ResetSettings();
  const int units = WatchedUnits();
  for (int unit = 0; unit < units; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// An alignment of 1 keeps the rows tightly packed in the image's buffer whatever the width.
void PluginInstance::ReadInto(GLenum type, void* pixels) const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, outputFramebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, type, pixels);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

template <typename Channel>
BasicImage<Channel> PluginInstance::ReadPixels(GLenum type) const {
  // Sized from the current width and height, which match the framebuffer after any Resize.
  BasicImage<Channel> image(width, height);
  ReadInto(type, image.rgba.data());
  FlipRows(&image);
  return image;
}

// The division is done in double: start 1, 25 fps and count 3 give 1.0, 1.04 and 1.08. A count of
// 0 or below gives an empty list.
std::vector<double> FrameTimes(double start, double framesPerSecond, int count) {
  std::vector<double> times;
  for (int frame = 0; frame < count; ++frame) times.push_back(start + frame / framesPerSecond);
  return times;
}

// At 120 bpm and 3 s: 3 × 120 / 60 / 4 = 1.5 bars, so the phase is 0.5. floor keeps negative times
// in [0, 1) as well.
float BarPhase(double time, double bpm) {
  const double bars = time * bpm / 60.0 / 4.0;
  return static_cast<float>(bars - std::floor(bars));
}

bool RunFrames(PluginInstance& instance, const FrameSource& source,
               const std::vector<double>& times, const FrameSink& sink, double bpm,
               double hostUnitsPerSecond) {
  for (double time : times) {
    // With bpm at or below 0, SetBeat is never called. Its result is checked only after SetTime,
    // so a refused beat still sets the time but stops the run before the source is called. The
    // time is scaled into host units: with 1000 units per second, 2.5 s becomes 2500.
    const bool beat = bpm <= 0.0 || instance.SetBeat(static_cast<float>(bpm), BarPhase(time, bpm));
    if (!instance.SetTime(time * hostUnitsPerSecond) || !beat || !instance.Process(source(time)) ||
        !sink(instance, time))
      return false;
  }
  return true;
}

}  // namespace zc::host
