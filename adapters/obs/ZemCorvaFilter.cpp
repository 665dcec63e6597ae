#include "adapters/obs/ZemCorvaFilter.h"

#include <graphics/vec4.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/obs/FilterClock.h"
#include "host/core/GlProgram.h"
#include "host/core/Guarded.h"
#include "host/core/HostedInstance.h"
#include "host/core/StartRetry.h"
#include "plugin/EffectWords.h"
#include "plugin/ffgl/GL.h"

namespace zc::obs {

namespace {

using host::Guarded;

const FilterModule* shared = nullptr;

constexpr const char* kNoteKey = "zem_corva_note";

// The index of the option whose value the plugin gives as its default.
long long DefaultOption(const host::ParameterInfo& parameter) {
  for (std::size_t option = 0; option < parameter.optionValues.size(); ++option)
    if (parameter.optionValues[option] == parameter.defaultValue)
      return static_cast<long long>(option);
  return 0;
}

// A parameter's value as the plugin takes it, from the settings OBS keeps for it.
float SettingValue(obs_data_t* settings, const host::ParameterInfo& parameter) {
  if (parameter.type != ffparam::kOption)
    return static_cast<float>(obs_data_get_double(settings, parameter.name.c_str()));
  const long long option = obs_data_get_int(settings, parameter.name.c_str());
  if (option < 0 || option >= static_cast<long long>(parameter.optionValues.size()))
    return parameter.defaultValue;
  return parameter.optionValues[static_cast<std::size_t>(option)];
}

class Filter {
 public:
  Filter(obs_source_t* source, obs_data_t* settings) : source(source) { Update(settings); }

  ~Filter() {
    obs_enter_graphics();
    instance.reset();
    gs_texrender_destroy(sourcePicture);
    gs_texrender_destroy(pluginInput);
    gs_texrender_destroy(pluginOutput);
    obs_leave_graphics();
  }

  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // On OBS's user interface thread; the values reach the plugin before the next frame.
  void Update(obs_data_t* settings) {
    std::vector<float> values;
    for (const host::ParameterInfo& parameter : shared->parameters)
      values.push_back(SettingValue(settings, parameter));
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending = std::move(values);
  }

  // A new video frame: its picture is made at its first draw.
  void Tick(float seconds) {
    clock.Tick(seconds);
    frameMade = false;
  }

  // OBS draws the filter once for each view that shows it (Studio Mode's preview and program,
  // projectors, the Multiview, the filter dialog): the effect makes one picture a frame, and
  // every draw in that frame shows it, so the effect keeps its pace and every view its state.
  void Render() {
    obs_source_t* target = obs_filter_get_target(source);
    obs_source_t* parent = obs_filter_get_parent(source);
    const std::uint32_t width = target ? obs_source_get_base_width(target) : 0;
    const std::uint32_t height = target ? obs_source_get_base_height(target) : 0;
    if (!parent || width == 0 || height == 0 ||
        (!FrameMadeAt(width, height) && !MakeFrame(target, parent, width, height))) {
      obs_source_skip_video_filter(source);
      return;
    }
    DrawOutput(width, height);
  }

  obs_source_t* Source() const { return source; }

 private:
  bool FrameMadeAt(std::uint32_t width, std::uint32_t height) const {
    return frameMade && instance && static_cast<int>(width) == instanceWidth &&
           static_cast<int>(height) == instanceHeight;
  }

  bool MakeFrame(obs_source_t* target, obs_source_t* parent, std::uint32_t width,
                 std::uint32_t height) {
    frameMade = ReadyFor(width, height) && DrawTarget(target, parent, width, height) &&
                Convert(sourcePicture, pluginInput, width, height) && RunPlugin(width, height);
    if (frameMade) clock.Drawn();
    return frameMade;
  }

  // An instance of the plugin for this size, with this frame's parameters and time.
  bool ReadyFor(std::uint32_t width, std::uint32_t height) {
    if (!MakeTargets()) return false;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    if (instance && (w != instanceWidth || h != instanceHeight) &&
        (!Fits(w, h) || !instance->Resize(w, h)))
      instance.reset();
    if (!instance && !Start(w, h)) return false;
    instanceWidth = w;
    instanceHeight = h;
    SendParameters();
    return instance->SetTime(clock.Now());
  }

  // A refused start is tried again after the retry's pause, not at every frame, which would
  // rebuild the effect at the frame rate; OBS's log gets the reason once for each run of
  // refusals. The pause counts in OBS's video time, the frames' own clock.
  bool Start(int width, int height) {
    const host::StartRetry::Clock::time_point now{
        std::chrono::nanoseconds(obs_get_video_frame_time())};
    if (!retry.Due(now)) return false;
    std::string error;
    if (Fits(width, height))
      instance = host::HostedInstance::Create(*shared->plugin, width, height, &error);
    else
      error = "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
              ", larger than the largest texture of OBS's GL";
    if (!instance) {
      if (retry.Failures() == 0)
        blog(LOG_ERROR, "[zem-corva] the effect cannot run: %s (tried again after a pause)",
             error.c_str());
      retry.Failed(now);
      return false;
    }
    retry.Succeeded();
    sentValues.clear();
    return true;
  }

  // The filter's pictures at the source's size must fit in a texture; OBS would log every
  // frame's failed texture as an error.
  static bool Fits(int width, int height) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return width <= largest && height <= largest;
  }

  bool MakeTargets() {
    if (!sourcePicture) sourcePicture = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
    // Linear formats: the plugin must see and give the bytes themselves, never decoded.
    if (!pluginInput) pluginInput = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    if (!pluginOutput) pluginOutput = gs_texrender_create(GS_RGBA_UNORM, GS_ZS_NONE);
    return sourcePicture && pluginInput && pluginOutput;
  }

  void SendParameters() {
    {
      std::lock_guard<std::mutex> lock(pendingMutex);
      if (pending.empty()) return;
      incoming.swap(pending);
      pending.clear();
    }
    sentValues.resize(incoming.size(), std::nanf(""));
    for (std::size_t index = 0; index < incoming.size(); ++index) {
      if (incoming[index] == sentValues[index]) continue;
      instance->SetParameter(static_cast<FFUInt32>(index), incoming[index]);
      sentValues[index] = incoming[index];
    }
  }

  // The filters before this one and the source, as OBS draws them into a filter's picture.
  // False when OBS could not give a target to draw into: the last frame's picture is no input.
  bool DrawTarget(obs_source_t* target, obs_source_t* parent, std::uint32_t width,
                  std::uint32_t height) {
    gs_texrender_reset(sourcePicture);
    if (!gs_texrender_begin_with_color_space(sourcePicture, width, height, GS_CS_SRGB))
      return false;
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
    const std::uint32_t flags = obs_source_get_output_flags(target);
    if (target == parent && !(flags & OBS_SOURCE_CUSTOM_DRAW) && !(flags & OBS_SOURCE_ASYNC))
      obs_source_default_render(target);
    else
      obs_source_video_render(target);
    gs_blend_state_pop();
    gs_texrender_end(sourcePicture);
    return true;
  }

  // OBS's picture converted for the plugin (see the effect file), drawn as bytes.
  bool Convert(gs_texrender_t* from, gs_texrender_t* to, std::uint32_t width,
               std::uint32_t height) {
    gs_texture_t* picture = gs_texrender_get_texture(from);
    gs_texrender_reset(to);
    if (!picture || !gs_texrender_begin(to, width, height)) return false;
    gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    Draw(picture, "ToPlugin", false, width, height);
    gs_blend_state_pop();
    gs_texrender_end(to);
    return true;
  }

  // A picture through one of the effect's passes, sampled as stored, never sRGB-decoded; the
  // target encodes where `encoding`.
  static void Draw(gs_texture_t* picture, const char* technique, bool encoding, std::uint32_t width,
                   std::uint32_t height) {
    const bool previousSrgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(encoding);
    gs_effect_set_texture(gs_effect_get_param_by_name(shared->effect, "image"), picture);
    while (gs_effect_loop(shared->effect, technique))
      gs_draw_sprite(picture, GS_FLIP_V, width, height);
    gs_enable_framebuffer_srgb(previousSrgb);
  }

  // The plugin draws into the framebuffer OBS binds for the output picture, and samples its input
  // as zc-host gives it: OBS leaves a texture it only drew into with GL's defaults (nearest
  // below its size, repeating past its edges).
  bool RunPlugin(std::uint32_t width, std::uint32_t height) {
    gs_texture_t* input = gs_texrender_get_texture(pluginInput);
    gs_texrender_reset(pluginOutput);
    if (!input || !gs_texrender_begin(pluginOutput, width, height)) return false;
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    const GLuint texture = *static_cast<const GLuint*>(gs_texture_get_obj(input));
    SampleLinearlyToTheEdge(texture);
    const FFTexture record{width, height, width, height, texture};
    const bool drawn = instance->Process(record, static_cast<GLuint>(framebuffer));
    gs_texrender_end(pluginOutput);
    return drawn;
  }

  static void SampleLinearlyToTheEdge(GLuint texture) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    host::SampleLinearlyToTheEdge();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }

  // The plugin's picture given as OBS's filters give theirs: premultiplied linear colour, encoded
  // where OBS blends in linear light, blended as premultiplied colour whatever blend the caller
  // set (OBS hands a filter the blend for straight colour). It is sampled linearly, as OBS's
  // default effect samples a scene item drawn at another size.
  void DrawOutput(std::uint32_t width, std::uint32_t height) {
    const bool linear = gs_get_linear_srgb();
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    Draw(gs_texrender_get_texture(pluginOutput), linear ? "FromPlugin" : "FromPluginBytes", linear,
         width, height);
    gs_blend_state_pop();
  }

  obs_source_t* source;
  FilterClock clock;
  std::mutex pendingMutex;
  std::vector<float> pending;
  // Graphics thread only from here on.
  std::vector<float> incoming;
  std::vector<float> sentValues;
  std::unique_ptr<host::HostedInstance> instance;
  int instanceWidth = 0;
  int instanceHeight = 0;
  host::StartRetry retry;
  bool frameMade = false;
  gs_texrender_t* sourcePicture = nullptr;
  gs_texrender_t* pluginInput = nullptr;
  gs_texrender_t* pluginOutput = nullptr;
};

// OBS calls these from C: each catches what its work throws. A filter that cannot be made is no
// filter (OBS drops it), and a frame that cannot be drawn shows the source as it is.
const char* Name(void*) {
  return Guarded(static_cast<const char*>("Zem Corva"), [] { return obs_module_text("ZemCorva"); });
}

void* Create(obs_data_t* settings, obs_source_t* source) {
  return Guarded(static_cast<void*>(nullptr),
                 [=]() -> void* { return new Filter(source, settings); });
}

void Destroy(void* data) {
  Guarded([=] { delete static_cast<Filter*>(data); });
}

void Update(void* data, obs_data_t* settings) {
  Guarded([=] { static_cast<Filter*>(data)->Update(settings); });
}

void Tick(void* data, float seconds) {
  Guarded([=] { static_cast<Filter*>(data)->Tick(seconds); });
}

void Render(void* data, gs_effect_t*) {
  auto* filter = static_cast<Filter*>(data);
  if (!Guarded(false, [=] { return filter->Render(), true; }))
    obs_source_skip_video_filter(filter->Source());
}

gs_color_space ColorSpace(void*, std::size_t, const gs_color_space*) {
  return GS_CS_SRGB;
}

void SetDefaults(obs_data_t* settings) {
  for (const host::ParameterInfo& parameter : shared->parameters) {
    if (parameter.type == ffparam::kOption)
      obs_data_set_default_int(settings, parameter.name.c_str(), DefaultOption(parameter));
    else
      obs_data_set_default_double(settings, parameter.name.c_str(), parameter.defaultValue);
  }
}

void Defaults(obs_data_t* settings) {
  Guarded([=] { SetDefaults(settings); });
}

void AddParameter(obs_properties_t* properties, const host::ParameterInfo& parameter) {
  const char* name = parameter.name.c_str();
  const char* shown = parameter.displayName.c_str();
  if (parameter.type == ffparam::kOption) {
    obs_property_t* list =
        obs_properties_add_list(properties, name, shown, OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (std::size_t option = 0; option < parameter.options.size(); ++option)
      obs_property_list_add_int(list, parameter.options[option].c_str(),
                                static_cast<long long>(option));
    return;
  }
  const double low = parameter.hasRange ? parameter.min : 0.0;
  const double high = parameter.hasRange ? parameter.max : 1.0;
  obs_properties_add_float_slider(properties, name, shown, low, high, (high - low) / 1000.0);
}

obs_properties_t* MakeProperties() {
  obs_properties_t* properties = obs_properties_create();
  obs_properties_add_text(properties, kNoteKey, zc::words::KeyFirstNote(), OBS_TEXT_INFO);
  for (const host::ParameterInfo& parameter : shared->parameters)
    AddParameter(properties, parameter);
  return properties;
}

obs_properties_t* Properties(void*) {
  return Guarded(static_cast<obs_properties_t*>(nullptr), MakeProperties);
}

}  // namespace

obs_source_info FilterSourceInfo(const FilterModule& module) {
  shared = &module;
  obs_source_info info{};
  info.id = "zem_corva_filter";
  info.type = OBS_SOURCE_TYPE_FILTER;
  info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
  info.get_name = Name;
  info.create = Create;
  info.destroy = Destroy;
  info.update = Update;
  info.get_defaults = Defaults;
  info.get_properties = Properties;
  info.video_tick = Tick;
  info.video_render = Render;
  info.video_get_color_space = ColorSpace;
  return info;
}

}  // namespace zc::obs
