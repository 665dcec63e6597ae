#include "adapters/frei0r/Effect.h"

#include <iostream>
#include <mutex>
#include <set>

#include "plugin/EffectWords.h"
#include "plugin/ffgl/Dispatcher.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

namespace {

// Never destroyed: instances may outlive the process's statics, and the plugin's own statics may
// be gone by the time ours would be destroyed at exit.
struct Made {
  std::mutex mutex;
  std::unique_ptr<const Effect> effect;
};
ffglex::Immortal<Made> made;

struct Said {
  std::mutex mutex;
  std::set<std::string> lines;
};
ffglex::Immortal<Said> said;

std::unique_ptr<const Effect> MakeEffect() {
  std::string error;
  // The plugin's reports (a shader that does not compile) go to standard error like ours:
  // standard output may be the host's video stream.
  host::PluginLibrary::SetLogSink(
      [](const std::string& message) { SayOnce("zem_corva: " + message); });
  auto effect = std::make_unique<Effect>();
  effect->library =
      host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
  const auto info = effect->library ? effect->library->Info() : std::nullopt;
  if (!info) {
    SayOnce("zem_corva: the effect could not start: " + (error.empty() ? "no information" : error));
    return nullptr;
  }
  effect->name = info->name;
  effect->explanation = words::Summary();
  effect->majorVersion = static_cast<int>(info->pluginMajor);
  effect->minorVersion = static_cast<int>(info->pluginMinor);
  effect->parameters = DescribeParameters(effect->library->Parameters());
  return effect;
}

}  // namespace

const Effect* TheEffect() {
  std::lock_guard<std::mutex> lock(made.Get().mutex);
  if (!made.Get().effect) made.Get().effect = MakeEffect();
  return made.Get().effect.get();
}

void SayOnce(const std::string& line) {
  std::lock_guard<std::mutex> lock(said.Get().mutex);
  if (said.Get().lines.insert(line).second) std::cerr << line << std::endl;
}

}  // namespace zc::frei0r
