// The pictures play feeds the plugin, chosen by host time: the demo figure, a still, a looped
// picture sequence or clip, or a camera.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/media/ClipPipes.h"
#include "host/media/Image.h"

namespace zc::host {

enum class PlayInput { kDemo, kPicture, kSequence, kClip, kCamera };

class PlaySource {
 public:
  // Opens the input (path: picture, folder or pattern, clip or video device). A sequence without
  // a rate of its own shows fps pictures a second. A camera delivers the size asked for. Throws
  // std::runtime_error, in one line, when the input cannot be opened.
  static std::unique_ptr<PlaySource> Open(PlayInput input, const std::string& path, double fps,
                                          int width, int height);

  // The input's own size; empty for the demo figure and the camera, which take the output's.
  std::optional<std::pair<int, int>> NaturalSize() const;
  // The picture at a host time, for an output of width × height.
  const Image& At(double time, int width, int height);
  // Starts making the picture of a coming time on another thread, where that takes long (the demo
  // figure); At that time then takes it.
  void Prepare(double time, int width, int height);

 private:
  PlaySource(PlayInput input, std::string path, double fps)
      : input(input), path(std::move(path)), fps(fps) {}
  void ReadClipFrame(long long wanted);
  void DemoAt(double time, int width, int height);
  void ReopenClip();

  PlayInput input;
  std::string path;
  double fps;
  Image picture;
  std::vector<std::filesystem::path> sequence;
  std::unique_ptr<ClipReader> clip;
  ClipInfo clipInfo;
  long long shown = -1;  // the sequence picture or clip frame in picture
  struct DemoFrame {
    double time = -1.0;
    Image picture;
  };
  double pictureTime = -1.0;  // of the demo figure or camera picture in picture
  std::future<DemoFrame> preparing;
};

}  // namespace zc::host
