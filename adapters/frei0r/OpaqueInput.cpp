/*
 * Decides whether to warn that an opaque input gives no outline, by combining the host's rule for
 * which parameter settings follow the input's alpha with an opacity test on the frame itself.
 */
#include "adapters/frei0r/OpaqueInput.h"

#include "host/media/TransparencyHint.h"
#include "plugin/EffectWords.h"

namespace zc::frei0r {

bool FindsNoOutline(const Effect& effect, const std::vector<float>& values,
                    const std::uint32_t* frame, std::size_t pixels) {
  std::vector<host::ParameterInfo> parameters;
  for (const Frei0rParameter& parameter : effect.parameters) parameters.push_back(parameter.effect);
  const bool followsAlpha =
      host::FollowsAlpha(parameters, [&](const host::ParameterInfo& parameter) {
        // The index comes from the parameter's address within this vector, which holds only while
        // FollowsAlpha passes this vector's own elements by reference; it matches values because
        // both follow the effect's parameter order.
        return values[static_cast<std::size_t>(&parameter - parameters.data())];
      });
  // The opacity scan of the frame runs only when the settings follow alpha.
  return followsAlpha && host::IsOpaque(reinterpret_cast<const std::uint8_t*>(frame), pixels);
}

std::string NoOutlineLine() {
  return std::string("zem_corva: ") + words::NoAlphaHint();
}

}  // namespace zc::frei0r
