/*
 * Wraps one plugin instance: Create checks for a current GL context and a positive size,
 * instantiates through the library and keeps the pointer the plugin returns as id. Every later
 * method goes through Call, which hands that id back to the library with a code and an FFMixed
 * input, and success is read as FF_SUCCESS in the result. The destructor deinstantiates only while
 * id is set. Deinstantiate and Abandon both clear id, so the plugin never sees the call twice.
 */
#include "host/core/HostedInstance.h"

#include "plugin/ffgl/Platform.h"

namespace zc::host {

std::unique_ptr<HostedInstance> HostedInstance::Create(const PluginLibrary& library, int width,
                                                       int height, std::string* error) {
  auto fail = [error](const char* why) -> std::unique_ptr<HostedInstance> {
    if (error) *error = why;
    return nullptr;
  };
  if (!ffglex::CurrentContextHandle()) return fail("no GL context is current");
  if (width <= 0 || height <= 0) return fail("the viewport needs a positive size");
  std::unique_ptr<HostedInstance> instance(new HostedInstance(library));
  // The viewport lives on this stack frame, so the pointer the plugin gets is valid only during
  // the call.
  FFViewport viewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)};
  instance->id =
      const_cast<void*>(PointerOf(library.Call(ffcode::kInstantiateGL, MixedPointer(&viewport))));
  if (!instance->id) return fail("the plugin refused to instantiate");
  return instance;
}

HostedInstance::~HostedInstance() {
  if (id) Deinstantiate();
}

FFMixed HostedInstance::Call(FFUInt32 code, FFMixed input) const {
  return library.Call(code, input, id);
}

bool HostedInstance::SetTime(double seconds) {
  // The time is passed by pointer to a double, not by value inside the FFMixed.
  return Call(ffcode::kSetTime, MixedPointer(&seconds)).UIntValue == FF_SUCCESS;
}

bool HostedInstance::SetBeat(float bpm, float barPhase) {
  FFBeatInfo beat{bpm, barPhase};
  return Call(ffcode::kSetBeatInfo, MixedPointer(&beat)).UIntValue == FF_SUCCESS;
}

bool HostedInstance::SetParameter(std::string_view name, float value) {
  const std::optional<FFUInt32> index = library.ParameterIndex(name);
  // An unknown name fails before any plugin call is made.
  return index && SetParameter(*index, value);
}

bool HostedInstance::SetParameter(FFUInt32 index, float value) {
  FFSetParameter parameter{index, MixedFloat(value)};
  return Call(ffcode::kSetParameter, MixedPointer(&parameter)).UIntValue == FF_SUCCESS;
}

float HostedInstance::ParameterValue(FFUInt32 index) const {
  return FloatOf(Call(ffcode::kGetParameter, MixedUInt(index)));
}

std::string HostedInstance::ParameterText(FFUInt32 index) const {
  // The text belongs to the plugin and is copied at once; a null answer gives an empty string.
  const char* text =
      static_cast<const char*>(PointerOf(Call(ffcode::kGetParameterDisplay, MixedUInt(index))));
  return text ? std::string(text) : std::string();
}

bool HostedInstance::Resize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  FFViewport viewport{0, 0, static_cast<FFUInt32>(width), static_cast<FFUInt32>(height)};
  return Call(ffcode::kResize, MixedPointer(&viewport)).UIntValue == FF_SUCCESS;
}

bool HostedInstance::Process(const FFTexture& input, GLuint hostFramebuffer) {
  // A local copy gives the plugin a non-const pointer without touching the caller's record.
  FFTexture record = input;
  FFTexture* inputs[] = {&record};
  FFProcessOpenGL frame{1, inputs, hostFramebuffer};
  return Call(ffcode::kProcessOpenGL, MixedPointer(&frame)).UIntValue == FF_SUCCESS;
}

bool HostedInstance::Deinstantiate() {
  const bool released = Call(ffcode::kDeinstantiateGL, MixedUInt(0)).UIntValue == FF_SUCCESS;
  // id is cleared even when the plugin reports failure, so the destructor does not try again.
  id = nullptr;
  return released;
}

}  // namespace zc::host
