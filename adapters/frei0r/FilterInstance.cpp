/*
 * Runs one frei0r filter instance. It holds the parameter values the host sets under a mutex, and
 * on each Update it adapts the caller's frame, starts the GL side lazily on the render thread, and
 * draws. When drawing cannot happen, it copies the input instead. Failed starts and refused frames
 * go through retry, so a new start is tried only when one is due. The applied array tracks what
 * the GL instance holds, so only changed values are sent before a draw.
 */
#include "adapters/frei0r/FilterInstance.h"

#include <cstring>
#include <new>

#include "adapters/frei0r/FrameTargets.h"
#include "adapters/frei0r/Frei0rApi.h"
#include "adapters/frei0r/OpaqueInput.h"
#include "adapters/frei0r/RenderThread.h"
#include "host/core/HostedInstance.h"
#include "host/core/StraightAlpha.h"

namespace zc::frei0r {

// The GL side; its members go in reverse order, the instance before what it drew with.
struct FilterInstance::Gl {
  std::unique_ptr<FrameTargets> targets;
  std::unique_ptr<host::HostedInstance> instance;
};

namespace {

std::string SizeText(unsigned width, unsigned height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// Values start at each parameter's default. Texts hold the default's label for options and stay
// empty for numbers.
FilterInstance::FilterInstance(const Effect& effect, unsigned width, unsigned height)
    : effect(effect), width(width), height(height), caller(width, height) {
  for (const Frei0rParameter& parameter : effect.parameters) {
    values.push_back(parameter.effect.defaultValue);
    texts.push_back(IsOption(parameter.effect)
                        ? OptionLabel(parameter.effect, parameter.effect.defaultValue)
                        : std::string());
  }
  // Keeps, for each index, the last option text that was refused, so that same text is not
  // reported again.
  refused.resize(values.size());
}

FilterInstance::~FilterInstance() {
  // The lock keeps destruction from running while a frame is being drawn on another thread.
  std::lock_guard<std::mutex> lock(mutex);
  StopGl();
}

// A GL side exists only once the render context does, and that stays: this always runs there.
void FilterInstance::StopGl() {
  if (!gl) return;
  RunOnRenderThread(
      [this] {
        // The instance is handed to KeepForNext rather than destroyed, and the frame targets go
        // with the reset.
        if (gl->instance) KeepForNext(std::move(gl->instance));
        gl.reset();
      },
      nullptr);
}

void FilterInstance::SetParameter(int index, const void* value) {
  std::lock_guard<std::mutex> lock(mutex);
  // A null value or an index out of range is ignored without a word.
  if (!value || index < 0 || static_cast<std::size_t>(index) >= values.size()) return;
  const Frei0rParameter& parameter = effect.parameters[static_cast<std::size_t>(index)];
  if (parameter.type == F0R_PARAM_DOUBLE) {
    // When EffectValue gives no value, the previous one stays.
    if (auto set = EffectValue(parameter.effect, *static_cast<const double*>(value)))
      values[index] = *set;
    return;
  }
  // String parameters arrive as a pointer to a const char*, following frei0r's convention.
  const char* text = *static_cast<const char* const*>(value);
  if (!text) return;
  std::string error;
  if (auto set = OptionValue(parameter.effect, text, &error)) {
    values[index] = *set;
    // Texts take the label that OptionLabel gives for the accepted value, not the text as it was
    // passed.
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
  const Frei0rParameter& parameter = effect.parameters[static_cast<std::size_t>(index)];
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
  // Null buffers are dropped before the lock is taken, so such a frame leaves the output
  // untouched.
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
  // Only the first frame that can be drawn is checked for an outline, using the values at that
  // moment.
  if (!inputJudged) {
    inputJudged = true;
    if (FindsNoOutline(effect, values, input, static_cast<std::size_t>(width) * height))
      SayOnce(NoOutlineLine());
  }
  // Frame writes into the effect's output, and Deliver then moves it into the caller's rows.
  Frame(seconds, input, output);
  caller.Deliver(out);
}

void FilterInstance::Frame(double time, const std::uint32_t* in, std::uint32_t* out) {
  const host::StartRetry::Clock::time_point now = StartNow();
  std::string why;
  // If retry is not due, the pass-through reports the reason from the last failure, which is still
  // in failure.
  if (Running(now) && Draw(time, in, out, &why)) return;
  // A refused frame ends the effect's instance: it is made anew after the pause.
  if (gl) Failed(now, why);
  PassThrough(in, out, failure);
}

bool FilterInstance::Running(host::StartRetry::Clock::time_point now) {
  // Once the GL side exists, it is used until a failure stops it.
  if (gl) return true;
  if (!retry.Due(now)) return false;
  std::string why;
  if (Start(&why)) {
    // A successful start resets retry's schedule.
    retry.Succeeded();
    return true;
  }
  Failed(now, why);
  return false;
}

void FilterInstance::Failed(host::StartRetry::Clock::time_point now, const std::string& why) {
  // The order matters: GL is stopped first, then the next attempt is scheduled, then the reason is
  // kept for the pass-through report.
  StopGl();
  retry.Failed(now);
  failure = why;
}

bool FilterInstance::Start(std::string* why) {
  if (width == 0 || height == 0) {
    *why = "a frame of " + SizeText(width, height) + " has nothing to draw";
    return false;
  }
  try {
    // The buffer holds 4 bytes per pixel. A failed allocation is reported as a reason instead of
    // escaping as an exception.
    frame.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    *why = "no memory for a frame of " + SizeText(width, height);
    return false;
  }
  bool started = false;
  // Fails if either RunOnRenderThread or StartGl fails. In the first case, why comes from
  // RunOnRenderThread.
  return RunOnRenderThread([&] { started = StartGl(why); }, why) && started;
}

bool FilterInstance::StartGl(std::string* why) {
  auto cannot = [this, why](const std::string& reason) {
    *why = "the effect cannot draw " + SizeText(width, height) + " frames here (" + reason + ")";
    return false;
  };
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // gl is set before any step can fail, so a partly built GL side is cleaned up by Failed through
  // StopGl.
  gl = std::make_unique<Gl>();
  gl->targets = FrameTargets::Make(w, h);
  if (!gl->targets) return cannot("the driver gives no framebuffer of that size");
  std::string reason;
  const auto& refuse = Seams().refuseInstance;
  // The optional refuseInstance seam can refuse before any instance is made, giving its own
  // reason.
  if (refuse && refuse(&reason)) return cannot(reason);
  gl->instance = host::HostedInstance::Create(*effect.library, w, h, &reason);
  if (!gl->instance) return cannot(reason);
  // Starting from the instance's own values means the first ApplyParameters sends only the values
  // that differ from them.
  applied.assign(values.size(), 0.0f);
  for (std::size_t index = 0; index < values.size(); ++index)
    applied[index] = gl->instance->ParameterValue(static_cast<FFUInt32>(index));
  return true;
}

// Runs on the render thread inside Draw, where gl->instance is reachable.
void FilterInstance::ApplyParameters() {
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (applied[index] == values[index]) continue;
    gl->instance->SetParameter(static_cast<FFUInt32>(index), values[index]);
    applied[index] = values[index];
  }
}

// The picture is converted here, on the host's thread (melt's threads convert side by side), and
// drawn on the render thread.
bool FilterInstance::Draw(double time, const std::uint32_t* in, std::uint32_t* out,
                          std::string* why) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // The conversion happens before the render thread is entered, so other threads' frames can
  // convert meanwhile.
  host::PremultiplyFlipped(reinterpret_cast<const std::uint8_t*>(in), w, h, frame.data());
  bool drawn = false;
  RunOnRenderThread(
      [&] {
        ApplyParameters();
        gl->instance->SetTime(time);
        gl->targets->Upload(frame.data());
        drawn = gl->instance->Process(gl->targets->Input(), gl->targets->BindOutput());
        // The frame is read back even when Process fails, but out is written only after a
        // successful draw.
        gl->targets->Read(frame.data());
      },
      nullptr);
  if (!drawn) {
    *why = "the effect refused a frame";
    return false;
  }
  host::UnpremultiplyFlipped(frame.data(), w, h, reinterpret_cast<std::uint8_t*>(out));
  return true;
}

void FilterInstance::PassThrough(const std::uint32_t* in, std::uint32_t* out,
                                 const std::string& why) const {
  // The report is said once for each distinct reason. The copy is contiguous, width times height
  // times 4 bytes, and is skipped when the input and output buffers are the same.
  SayOnce("zem_corva: " + why + "; frames pass through unchanged");
  if (in != out) std::memcpy(out, in, static_cast<std::size_t>(width) * height * 4);
}

}  // namespace zc::frei0r
