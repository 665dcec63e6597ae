// The steps of a render that the commands drawing frames share beyond the input: the outputs
// checked against the inputs, the plugin and its parameters, the label font, the sheet's file,
// the note on an input without transparency and the one error line.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands/Commands.h"
#include "host/commands/RenderInput.h"
#include "host/core/HeadlessGL.h"
#include "host/core/ParameterValues.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/ContactSheet.h"
#include "host/media/Image.h"
#include "host/media/LabelFont.h"
#include "host/media/PendingFile.h"
#include "host/media/TransparencyHint.h"

namespace zc::host {

// What was made, or std::runtime_error with the reason when nothing was.
template <typename Made>
Made Checked(Made made, const std::string& error) {
  if (!made) throw std::runtime_error(error);
  return made;
}

void SetParameters(PluginInstance& instance, const std::vector<ParameterSetting>& settings);
// Whether the plugin finds its subject by the input's alpha with the parameters at these settings
// and the others at their defaults.
bool FollowsAlpha(const std::vector<ParameterInfo>& parameters,
                  const std::vector<ParameterSetting>& settings);
// The one line on err saying why an opaque input through Mask Source "Alpha" shows no arcs, said
// as the first picture is fed, while the user can still stop the render.
class TransparencyNote {
 public:
  // followsAlpha: the plugin finds its subject by the input's alpha (FollowsAlpha above).
  TransparencyNote(const RenderSettings& settings, bool followsAlpha, std::ostream& err)
      : settings(settings), followsAlpha(followsAlpha), err(err) {}
  void Fed(const Image& picture);

 private:
  const RenderSettings& settings;
  bool followsAlpha;
  std::ostream& err;
  bool first = true;
};
// The sheet drawn under a temporary name beside settings.sheet, to take its name with the other
// outputs; a huge one is said on err first, as it takes a while.
std::unique_ptr<PendingFile> WriteSheet(const RenderSettings& settings, const ContactSheet& sheet,
                                        const LabelFont& font, std::ostream& err);

// Everything a render needs before its first instance: the input opened, its size, pace and
// length, the outputs checked against it, the label font, a GL context and the plugin with the
// parameters --param sets.
struct RenderSession {
  OpenedInput input;
  Size size;
  double fps = 0.0;
  int frames = 0;
  std::unique_ptr<LabelFont> font;  // null without a sheet
  std::unique_ptr<HeadlessContext> context;
  std::unique_ptr<PluginLibrary> plugin;
  std::vector<ParameterInfo> parameterInfo;
  std::vector<ParameterSetting> parameters;
};
// Says on err which pictures of a sequence folder were taken, when some were left out, and that
// frames of a huge size take a while.
RenderSession OpenSession(const RenderSettings& settings, std::ostream& err);

// Runs the work with Ctrl-C and SIGTERM caught; a failure becomes one line on err naming the
// command, and the status 1.
int Reported(const RenderSettings& settings, std::ostream& err, const std::function<void()>& work);

}  // namespace zc::host
