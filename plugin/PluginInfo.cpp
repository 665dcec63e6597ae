/*
 * Registers the plugin with FFGL through a static CFFGLPluginInfo whose factory creates one
 * ArcEffect per instance.
 */
#include <memory>

#include "effects/arc/ArcEffect.h"
#include "plugin/ffgl/Dispatcher.h"

namespace {

FFResult CreateArcEffect(CFFGLPlugin** instance) {
  // unique_ptr releases the memory should the constructor throw.
  auto effect = std::make_unique<ArcEffect>();
  *instance = effect.release();
  return FF_SUCCESS;
}

const CFFGLPluginInfo kPluginInfo(CreateArcEffect, "ZC27", "Zem Corva", 2, 1, ZC_VERSION_MAJOR,
                                  ZC_VERSION_MINOR, fftype::kEffect, "", "");

}  // namespace
