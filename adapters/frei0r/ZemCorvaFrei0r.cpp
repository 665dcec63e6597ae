// Zem Corva's frei0r face: the entry points ffmpeg, MLT and GStreamer call, each handing over to
// the effect or to one instance.
#include "adapters/frei0r/Effect.h"
#include "adapters/frei0r/FilterInstance.h"
#include "adapters/frei0r/Frei0rApi.h"
#include "adapters/frei0r/SplitWatch.h"
#include "host/core/Guarded.h"

using zc::frei0r::FilterInstance;
using zc::host::Guarded;

namespace {

// The handle is the FilterInstance pointer f0r_construct released, cast back without any check.
FilterInstance* InstanceOf(f0r_instance_t instance) {
  return static_cast<FilterInstance*>(instance);
}

void Update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out,
            const void* callSite) noexcept {
  if (!instance) return;
  // The watch failing (out of memory) costs nothing of the frame.
  Guarded(false, [=] {
    zc::frei0r::WatchFrame(instance, time);
    return true;
  });
  // Anything the instance throws stops here and never crosses into the host's C code.
  try {
    InstanceOf(instance)->Update(time, in, out, callSite);
  } catch (...) {
    zc::frei0r::SayOnce("zem_corva: a frame failed unexpectedly");
  }
}

}  // namespace

extern "C" {

// Hosts call these from C: nothing may throw past them.
#define ZC_F0R_EXPORT __attribute__((visibility("default")))

ZC_F0R_EXPORT int f0r_init() {
  // 1 when TheEffect gives an effect, 0 when it gives none or when Guarded returns its fallback.
  return Guarded(0, [] { return zc::frei0r::TheEffect() ? 1 : 0; });
}

// The effect is the module's for its life: nothing to unmake.
ZC_F0R_EXPORT void f0r_deinit() {}

ZC_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (!info) return;
  // Info is filled even without an effect, with zero versions and parameters and an explanation
  // saying it could not start, so a host listing plugins still sees the name.
  const zc::frei0r::Effect* effect = Guarded(static_cast<const zc::frei0r::Effect*>(nullptr),
                                             [] { return zc::frei0r::TheEffect(); });
  info->name = "Zem Corva";
  info->author = "Zem Corva";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = effect ? effect->majorVersion : 0;
  info->minor_version = effect ? effect->minorVersion : 0;
  info->num_params = effect ? static_cast<int>(effect->parameters.size()) : 0;
  // The pointer is into the effect's own string, which lives as long as the module's effect.
  info->explanation = effect ? effect->explanation.c_str() : "the effect could not start";
}

ZC_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
  const zc::frei0r::Effect* effect = Guarded(static_cast<const zc::frei0r::Effect*>(nullptr),
                                             [] { return zc::frei0r::TheEffect(); });
  // A null info, a missing effect or an index out of range leaves info untouched.
  if (!info || !effect || index < 0 || static_cast<std::size_t>(index) >= effect->parameters.size())
    return;
  const zc::frei0r::Frei0rParameter& parameter =
      effect->parameters[static_cast<std::size_t>(index)];
  info->name = parameter.effect.displayName.c_str();
  info->type = parameter.type;
  info->explanation = parameter.explanation.c_str();
}

ZC_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return Guarded(static_cast<f0r_instance_t>(nullptr), [=]() -> f0r_instance_t {
    const zc::frei0r::Effect* effect = zc::frei0r::TheEffect();
    if (!effect) return nullptr;
    // Construction makes no GL objects; the watch keys the instance by the same address the host
    // is handed.
    auto made = std::make_unique<FilterInstance>(*effect, width, height);
    zc::frei0r::WatchInstance(made.get(), width, height);
    // Ownership passes to the host until f0r_destruct deletes it.
    return made.release();
  });
}

ZC_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
  Guarded(false, [=] {
    // Forgotten before deletion so its last time enters the gone list; a null instance is simply
    // not found, and deleting null does nothing.
    zc::frei0r::ForgetInstance(instance);
    return true;
  });
  delete InstanceOf(instance);
}

ZC_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (!instance) return;
  Guarded(false, [=] {
    // What value points at depends on the parameter's kind, as SetParameter expects.
    InstanceOf(instance)->SetParameter(index, value);
    return true;
  });
}

ZC_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t value, int index) {
  if (!instance) return;
  Guarded(false, [=] {
    InstanceOf(instance)->GetParameter(index, value);
    return true;
  });
}

// The caller's return address tells ffmpeg from MLT and GStreamer: each entry point takes its own.
ZC_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* in,
                              uint32_t* out) {
  // The return address is taken in the exported function itself, since inside the shared helper it
  // would point into this library rather than into the caller.
  Update(instance, time, in, out, __builtin_return_address(0));
}

ZC_F0R_EXPORT void f0r_update2(f0r_instance_t instance, double time, const uint32_t* in1,
                               const uint32_t*, const uint32_t*, uint32_t* out) {
  // Only the first input is drawn from; the second and third are ignored.
  Update(instance, time, in1, out, __builtin_return_address(0));
}

}  // extern "C"
