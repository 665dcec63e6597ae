/*
 * Opens the render's input: a still picture, a picture sequence, a clip, or nothing for the demo
 * figure. From that input and the settings it derives the output size, frame rate and frame count,
 * each with a fixed fallback. MakeSource turns the opened input into a function called once per
 * frame time. The returned closures hold the OpenedInput by reference, so it must outlive the
 * FrameSource. A sequence is read lazily, one picture per call, reusing the first picture
 * OpenInput already read.
 */
#include "host/commands/RenderInput.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "host/media/LabelFont.h"
#include "host/media/PictureSequence.h"

namespace zc::host {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr double kDefaultFps = 30.0;
constexpr double kDefaultSeconds = 4.0;

std::string SizeText(const Image& picture) {
  return std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

// ReadPicture signals failure with an empty pixel buffer. A picture wider or taller than kMaxSide
// is refused even when it reads.
Image CheckedPicture(const std::filesystem::path& path) {
  std::string error;
  Image picture = ReadPicture(path, &error);
  if (picture.rgba.empty()) throw std::runtime_error(error);
  if (picture.width > kMaxSide || picture.height > kMaxSide)
    throw std::runtime_error(path.string() + " is larger than " + std::to_string(kMaxSide) +
                             " pixels on a side");
  return picture;
}

}  // namespace

OpenedInput OpenInput(const RenderSettings& settings) {
  OpenedInput opened;
  std::string error;
  if (settings.input == Input::kPicture) {
    opened.picture = CheckedPicture(settings.inputPath);
  } else if (settings.input == Input::kSequence) {
    // A sequence longer than --frames is cut to its first pictures: 300 pictures with --frames 60
    // keep 60. A larger --frames leaves the sequence whole.
    opened.sequence = FindSequence(settings.inputPath, &error, &opened.sequenceNote);
    if (opened.sequence.empty()) throw std::runtime_error(error);
    if (settings.frames && *settings.frames < static_cast<int>(opened.sequence.size()))
      opened.sequence.resize(static_cast<std::size_t>(*settings.frames));
    // The first picture is read now, so its size is known before rendering and MakeSource can hand
    // it back for frame 0.
    opened.picture = CheckedPicture(opened.sequence.front());
  } else if (settings.input == Input::kClip) {
    // The clip reader gets --frames, or 0 when it is absent.
    opened.clip = ClipReader::Open(settings.inputPath, settings.frames.value_or(0), &error);
    if (!opened.clip) throw std::runtime_error(error);
  }
  return opened;
}

std::vector<std::filesystem::path> InputFiles(const RenderSettings& settings,
                                              const OpenedInput& input) {
  // These are the sequence's pictures, or else the single input path. The demo figure has no path
  // and adds nothing.
  std::vector<std::filesystem::path> files = input.sequence;
  if (input.sequence.empty() && !settings.inputPath.empty()) files.push_back(settings.inputPath);
  files.push_back(settings.background);
  // The font is listed even when no sheet is written, so no output may overwrite it.
  files.push_back(settings.font.empty() ? DefaultFontPath() : std::filesystem::path(settings.font));
  files.push_back(settings.plugin);
  return files;
}

// The precedence is --fps, then the clip's own rate when positive, then 30.
double FramesPerSecond(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.fps) return *settings.fps;
  if (input.clip && input.clip->Info().framesPerSecond > 0.0)
    return input.clip->Info().framesPerSecond;
  return kDefaultFps;
}

// The precedence is --size, then the clip's size, then the picture's, then 1280x720 for the demo
// figure.
Size OutputSize(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.size) return *settings.size;
  if (input.clip) return {input.clip->Info().width, input.clip->Info().height};
  if (!input.picture.rgba.empty()) return {input.picture.width, input.picture.height};
  return {kDefaultWidth, kDefaultHeight};
}

int FrameCount(const RenderSettings& settings, const OpenedInput& input, double fps) {
  // The clip's and the sequence's lengths win over --frames, since OpenInput already applied
  // --frames to both.
  if (input.clip) return input.clip->Info().frames;
  if (!input.sequence.empty()) return static_cast<int>(input.sequence.size());
  if (settings.frames) return *settings.frames;
  if (settings.outClip.empty() && settings.sheet.empty()) return 1;
  // At 30 fps this gives lround(4 × 30) = 120 frames. At 0.1 fps, lround(0.4) = 0, which is raised
  // to 1.
  return std::max(1, static_cast<int>(std::lround(kDefaultSeconds * fps)));
}

FrameSource MakeSource(const Size& size, OpenedInput& input) {
  // Each call reads the next clip frame and ignores the time. Running out before the frame count
  // is an error, with the reader's problem appended.
  if (input.clip)
    return [&input](double) {
      Image frame;
      if (!input.clip->Read(&frame))
        throw std::runtime_error("the clip ended early" + input.clip->Problem());
      return frame;
    };
  if (!input.sequence.empty())
    return [&input, next = std::size_t{0}](double) mutable {
      const std::size_t index = next++;
      if (index == 0) return input.picture;
      Image picture = CheckedPicture(input.sequence[index]);
      // Every picture must match the first one's size, which fixed the output size.
      if (picture.width != input.picture.width || picture.height != input.picture.height)
        throw std::runtime_error(input.sequence[index].string() + " is " + SizeText(picture) +
                                 " where the sequence's first picture is " +
                                 SizeText(input.picture) +
                                 "; every picture of a sequence must have one size");
      return picture;
    };
  // A still feeds the same picture on every frame.
  if (!input.picture.rgba.empty()) return [&input](double) { return input.picture; };
  // The demo figure is drawn afresh for each time at the output size, which is captured by value.
  return [size](double time) { return DemoFigure(size.width, size.height, time); };
}

}  // namespace zc::host
