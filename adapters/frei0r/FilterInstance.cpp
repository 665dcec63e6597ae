#include "adapters/frei0r/FilterInstance.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "adapters/frei0r/Frei0rApi.h"
#include "adapters/frei0r/OpaqueInput.h"
#include "host/core/StraightAlpha.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

// The GL side; its members go in reverse order, the instance before its context.
struct FilterInstance::Gl {
  std::unique_ptr<host::HeadlessContext> context;
  std::unique_ptr<host::PluginInstance> instance;
  std::vector<std::uint8_t> frame;  // premultiplied, bottom row first, in and then out
};

namespace {

// ZEM_CORVA_GL_DEBUG=1: a debug context, every GL error it reports said on standard error.
bool DebugWanted() {
  const char* wanted = std::getenv("ZEM_CORVA_GL_DEBUG");
  return wanted && std::strcmp(wanted, "1") == 0;
}

// The plugin draws one frame at a time in the process: two instances drawing at once on two
// threads (melt gives each of its threads an instance) trip over each other's GL objects.
// Always taken after an instance's own lock.
std::mutex& DrawingMutex() {
  static ffglex::Immortal<std::mutex> drawing;
  return drawing.Get();
}

std::string SizeText(unsigned width, unsigned height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

FilterInstance::FilterInstance(std::shared_ptr<const Effect> effect, unsigned width,
                               unsigned height)
    : effect(std::move(effect)), width(width), height(height), caller(width, height) {
  for (const Frei0rParameter& parameter : this->effect->parameters) {
    values.push_back(parameter.effect.defaultValue);
    texts.push_back(IsOption(parameter.effect)
                        ? OptionLabel(parameter.effect, parameter.effect.defaultValue)
                        : std::string());
  }
  refused.resize(values.size());
}

FilterInstance::~FilterInstance() {
  std::lock_guard<std::mutex> lock(mutex);
  StopGl();
}

void FilterInstance::StopGl() {
  if (!gl) return;
  std::lock_guard<std::mutex> drawing(DrawingMutex());
  host::SavedCurrentContext saved;
  if (gl->context && gl->context->MakeCurrent()) gl->instance.reset();
  // Without its context current the instance cannot deinstantiate: the plugin keeps what it owes
  // that context, which goes with it.
  if (gl->instance) gl->instance->Abandon();
  gl.reset();
}

void FilterInstance::SetParameter(int index, const void* value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!value || index < 0 || static_cast<std::size_t>(index) >= values.size()) return;
  const Frei0rParameter& parameter = effect->parameters[static_cast<std::size_t>(index)];
  if (parameter.type == F0R_PARAM_DOUBLE) {
    if (auto set = EffectValue(parameter.effect, *static_cast<const double*>(value)))
      values[index] = *set;
    return;
  }
  const char* text = *static_cast<const char* const*>(value);
  if (!text) return;
  std::string error;
  if (auto set = OptionValue(parameter.effect, text, &error)) {
    values[index] = *set;
    texts[index] = OptionLabel(parameter.effect, *set);
    refused[index].clear();
  } else if (refused[index] != text) {
    refused[index] = text;
    SayOnce("zem_corva: " + error + "; it stays \"" + texts[index] + "\"");
  }
}

void FilterInstance::GetParameter(int index, void* value) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!value || index < 0 || static_cast<std::size_t>(index) >= values.size()) return;
  const Frei0rParameter& parameter = effect->parameters[static_cast<std::size_t>(index)];
  if (parameter.type == F0R_PARAM_DOUBLE)
    *static_cast<double*>(value) = NominalValue(parameter.effect, values[index]);
  else
    *static_cast<const char**>(value) = texts[index].c_str();
}

bool FilterInstance::Started() {
  std::lock_guard<std::mutex> lock(mutex);
  return gl != nullptr;
}

void FilterInstance::Update(double time, const std::uint32_t* in, std::uint32_t* out,
                            const void* callSite) {
  if (!in || !out) return;
  std::lock_guard<std::mutex> lock(mutex);
  caller.Meet(callSite);
  if (!caller.RowsKnown()) {
    caller.PassThrough(in, out);
    return;
  }
  const double seconds = caller.Time(time);
  const std::uint32_t* input = caller.Input(in);
  std::uint32_t* output = caller.Output(out);
  if (!inputJudged) {
    inputJudged = true;
    if (FindsNoOutline(*effect, values, input, static_cast<std::size_t>(width) * height))
      SayOnce(NoOutlineLine());
  }
  Frame(seconds, input, output);
  caller.Deliver(out);
}

void FilterInstance::Frame(double time, const std::uint32_t* in, std::uint32_t* out) {
  std::string why;
  bool drawn = false;
  if (failure.empty()) {
    std::lock_guard<std::mutex> drawing(DrawingMutex());
    drawn = (gl || Start(&why)) && Draw(time, in, out, &why);
  }
  if (!drawn && failure.empty()) {
    failure = why;
    StopGl();
  }
  if (!drawn) PassThrough(in, out, failure);
}

bool FilterInstance::Start(std::string* why) {
  if (width == 0 || height == 0) {
    *why = "a frame of " + SizeText(width, height) + " has nothing to draw";
    return false;
  }
  host::SavedCurrentContext saved;
  gl = std::make_unique<Gl>();
  std::string reason;
  host::HeadlessContext::Options options;
  options.debug = DebugWanted();
  gl->context = host::HeadlessContext::Create(options, &reason);
  if (!gl->context) {
    *why = "no OpenGL 4.1 context through EGL (" + reason + ")";
    return false;
  }
  host::InstanceOptions instanceOptions;
  instanceOptions.width = static_cast<int>(width);
  instanceOptions.height = static_cast<int>(height);
  instanceOptions.watchHostState = false;
  gl->instance = host::PluginInstance::Create(*effect->library, instanceOptions, &reason);
  if (!gl->instance) {
    *why = "the effect cannot draw " + SizeText(width, height) + " frames here (" + reason + ")";
    return false;
  }
  try {
    gl->frame.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    *why = "no memory for a frame of " + SizeText(width, height);
    return false;
  }
  applied.assign(values.size(), 0.0f);
  for (std::size_t index = 0; index < values.size(); ++index)
    applied[index] = gl->instance->ParameterValue(static_cast<FFUInt32>(index));
  return true;
}

void FilterInstance::ApplyParameters() {
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (applied[index] == values[index]) continue;
    gl->instance->SetParameter(static_cast<FFUInt32>(index), values[index]);
    applied[index] = values[index];
  }
}

bool FilterInstance::Draw(double time, const std::uint32_t* in, std::uint32_t* out,
                          std::string* why) {
  host::SavedCurrentContext saved;
  if (!gl->context->MakeCurrent()) {
    *why = "the effect's GL context cannot be made current on this thread";
    return false;
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  ApplyParameters();
  gl->instance->SetTime(time);
  host::PremultiplyFlipped(reinterpret_cast<const std::uint8_t*>(in), w, h, gl->frame.data());
  if (!gl->instance->ProcessBottomUp(gl->frame.data(), w, h)) {
    *why = "the effect refused a frame";
    return false;
  }
  gl->instance->ReadOutputBottomUp(gl->frame.data());
  host::UnpremultiplyFlipped(gl->frame.data(), w, h, reinterpret_cast<std::uint8_t*>(out));
  for (const std::string& error : gl->context->TakeErrors())
    SayOnce("zem_corva: GL error: " + error);
  return true;
}

void FilterInstance::PassThrough(const std::uint32_t* in, std::uint32_t* out,
                                 const std::string& why) const {
  SayOnce("zem_corva: " + why + "; frames pass through unchanged");
  if (in != out) std::memcpy(out, in, static_cast<std::size_t>(width) * height * 4);
}

}  // namespace zc::frei0r
