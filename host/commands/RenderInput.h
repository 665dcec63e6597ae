// The input the render options name, opened once and fed frame by frame, with what it says of
// its own size, length and pace: shared by every command that renders frames.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/commands/Commands.h"
#include "host/core/PluginInstance.h"
#include "host/media/ClipPipes.h"
#include "host/media/Image.h"

namespace zc::host {

struct OpenedInput {
  Image picture;  // a still, or the first picture of a sequence
  std::vector<std::filesystem::path> sequence;
  std::string sequenceNote;  // which pictures of a folder were taken, when some were left out
  std::unique_ptr<ClipReader> clip;
};

// Throws std::runtime_error, in one line, when the input cannot be opened.
OpenedInput OpenInput(const RenderSettings& settings);

// Every file the render reads: the input's, the background picture, the font, the plugin. An
// output may be none of them.
std::vector<std::filesystem::path> InputFiles(const RenderSettings& settings,
                                              const OpenedInput& input);

double FramesPerSecond(const RenderSettings& settings, const OpenedInput& input);
Size OutputSize(const RenderSettings& settings, const OpenedInput& input);
// A clip or sequence: all of it (or --frames of it); else --frames, or four seconds when a video
// or sheet is written, since a single frame makes a useless one, or one frame.
int FrameCount(const RenderSettings& settings, const OpenedInput& input, double fps);

// The pictures fed to the plugin, one per frame in order. Throws std::runtime_error when a clip
// ends early or a picture of a sequence cannot be read or differs in size from the first.
FrameSource MakeSource(const Size& size, OpenedInput& input);

}  // namespace zc::host
