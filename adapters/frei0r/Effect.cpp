#include "adapters/frei0r/Effect.h"

#include <iostream>
#include <mutex>
#include <set>

#include "plugin/EffectWords.h"
#include "plugin/ffgl/Dispatcher.h"
#include "plugin/ffgl/Immortal.h"

namespace zc::frei0r {

namespace {

// Never destroyed: melt never calls deinit, and the plugin's own statics may be gone by the time
// ours would be destroyed at exit.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<const Effect> effect;
};
ffglex::Immortal<Shared> shared;

struct Said {
  std::mutex mutex;
  std::set<std::string> lines;
};
ffglex::Immortal<Said> said;

std::shared_ptr<const Effect> MakeEffect() {
  std::string error;
  auto made = std::make_shared<Effect>();
  made->library =
      host::PluginLibrary::FromEntryPoints(&ffgl::Dispatch, &ffgl::SetLogCallback, &error);
  const auto info = made->library ? made->library->Info() : std::nullopt;
  if (!info) {
    SayOnce("zem_corva: the effect could not start: " + (error.empty() ? "no information" : error));
    return nullptr;
  }
  made->name = info->name;
  made->explanation = words::Summary();
  made->majorVersion = static_cast<int>(info->pluginMajor);
  made->minorVersion = static_cast<int>(info->pluginMinor);
  made->parameters = DescribeParameters(made->library->Parameters());
  return made;
}

}  // namespace

std::shared_ptr<const Effect> SharedEffect() {
  std::lock_guard<std::mutex> lock(shared.Get().mutex);
  if (!shared.Get().effect) shared.Get().effect = MakeEffect();
  return shared.Get().effect;
}

void ReleaseEffect() {
  std::lock_guard<std::mutex> lock(shared.Get().mutex);
  shared.Get().effect.reset();
}

void SayOnce(const std::string& line) {
  std::lock_guard<std::mutex> lock(said.Get().mutex);
  if (said.Get().lines.insert(line).second) std::cerr << line << std::endl;
}

}  // namespace zc::frei0r
