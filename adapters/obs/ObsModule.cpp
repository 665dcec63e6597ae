// The module OBS loads: it offers the filter where OBS draws with OpenGL.
#include <obs-module.h>

#include <memory>
#include <string>

#include "adapters/obs/ZemCorvaFilter.h"
#include "host/core/Guarded.h"
#include "plugin/EffectWords.h"
#include "plugin/ffgl/Dispatcher.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("zem-corva", "en-US")

namespace {

std::unique_ptr<zc::host::PluginLibrary> plugin;
zc::obs::FilterModule filterModule;

// Enters the graphics context only long enough to ask which device OBS renders with. The module
// checks this before it links or loads anything.
bool RendersWithOpenGL() {
  obs_enter_graphics();
  const bool openGL = gs_get_device_type() == GS_DEVICE_OPENGL;
  obs_leave_graphics();
  return openGL;
}

// Returns null when the effect file shipped with the module is missing or does not compile; in the
// second case the compiler's errors are logged. Both strings OBS allocated are freed on every
// path.
gs_effect_t* LoadEffect() {
  char* path = obs_module_file("zem-corva.effect");
  if (!path) return nullptr;
  char* errors = nullptr;
  obs_enter_graphics();
  gs_effect_t* effect = gs_effect_create_from_file(path, &errors);
  obs_leave_graphics();
  if (!effect)
    blog(LOG_ERROR, "[zem-corva] %s does not compile: %s", path, errors ? errors : "no reason");
  bfree(errors);
  bfree(path);
  return effect;
}

// Order matters: the plugin is linked before the effect is loaded, and a failed effect releases
// the plugin again. So the source is registered only when plugin, parameters and effect all exist.
bool LoadModule() {
  if (!RendersWithOpenGL()) {
    blog(LOG_WARNING,
         "[zem-corva] not offered: the effect draws with OpenGL and OBS renders "
         "with another graphics API");
    return false;
  }
  zc::host::PluginLibrary::SetLogSink(
      [](const std::string& message) { blog(LOG_INFO, "[zem-corva] %s", message.c_str()); });
  std::string error;
  plugin = zc::host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
  if (!plugin) {
    blog(LOG_ERROR, "[zem-corva] not offered: %s", error.c_str());
    return false;
  }
  filterModule.effect = LoadEffect();
  if (!filterModule.effect) {
    plugin.reset();
    return false;
  }
  filterModule.plugin = plugin.get();
  filterModule.parameters = plugin->Parameters();
  // FilterSourceInfo keeps a pointer to filterModule, a namespace-scope object that lives as long
  // as the loaded module.
  const obs_source_info info = zc::obs::FilterSourceInfo(filterModule);
  obs_register_source(&info);
  return true;
}

}  // namespace

MODULE_EXPORT const char* obs_module_description(void) {
  return zc::words::Summary();
}

MODULE_EXPORT const char* obs_module_name(void) {
  return "Zem Corva";
}

// OBS calls these from C: nothing thrown may reach it.
bool obs_module_load(void) {
  return zc::host::Guarded(false, LoadModule);
}

// The effect is destroyed inside the graphics context before the module state is emptied and the
// plugin released.
void obs_module_unload(void) {
  if (filterModule.effect) {
    obs_enter_graphics();
    gs_effect_destroy(filterModule.effect);
    obs_leave_graphics();
  }
  filterModule = {};
  plugin.reset();
}
