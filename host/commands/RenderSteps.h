// The steps of a render that the commands drawing frames share: opening the input, its size,
// pace and length, the pictures fed to the plugin, its parameters and the label font.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands/Commands.h"
#include "host/core/HeadlessGL.h"
#include "host/core/ParameterValues.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/ClipPipes.h"
#include "host/media/Image.h"
#include "host/media/LabelFont.h"

namespace zc::host {

// What was made, or std::runtime_error with the reason when nothing was.
template <typename Made>
Made Checked(Made made, const std::string& error) {
  if (!made) throw std::runtime_error(error);
  return made;
}

Image CheckedPicture(const std::filesystem::path& path);

// The input as it was opened: its own size, length and pace where it has them.
struct OpenedInput {
  Image picture;  // a still, or the first picture of a sequence
  std::vector<std::filesystem::path> sequence;
  std::unique_ptr<ClipReader> clip;
};

OpenedInput OpenInput(const RenderSettings& settings);
double FramesPerSecond(const RenderSettings& settings, const OpenedInput& input);
Size OutputSize(const RenderSettings& settings, const OpenedInput& input);
int FrameCount(const RenderSettings& settings, const OpenedInput& input);
// The pictures fed to the plugin, one per frame in order.
FrameSource MakeSource(const Size& size, OpenedInput& input);
std::vector<ParameterSetting> ResolveParameters(const PluginLibrary& plugin,
                                                const RenderSettings& settings);
void SetParameters(PluginInstance& instance, const std::vector<ParameterSetting>& settings);
// The label font when the settings ask for a sheet; null otherwise.
std::unique_ptr<LabelFont> LoadFont(const RenderSettings& settings);
void MakeParentFolder(const std::string& file);

// Everything a render needs before its first instance: the input opened, its size, pace and
// length, the label font, a GL context and the plugin with the parameters set by --param.
struct RenderSession {
  OpenedInput input;
  Size size;
  double fps = 0.0;
  int frames = 0;
  std::unique_ptr<LabelFont> font;
  std::unique_ptr<HeadlessContext> context;
  std::unique_ptr<PluginLibrary> plugin;
  std::vector<ParameterSetting> parameters;
};
RenderSession OpenSession(const RenderSettings& settings);

// Runs the work; a failure becomes one line on err naming the command, and the status 1.
int Reported(const RenderSettings& settings, std::ostream& err, const std::function<void()>& work);

}  // namespace zc::host
