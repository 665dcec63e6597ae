/*
 * Supplies the picture for each host time from one of five inputs: the demo figure, a still, a
 * looped picture sequence, a looped clip or a camera. Open loads what the input needs up front and
 * throws at once when it cannot. At then picks or makes the frame for a time. The field shown
 * tracks the sequence picture or clip frame held in picture, and pictureTime tracks the time of
 * the demo or camera picture. For the demo, Prepare starts a coming frame on another thread, and
 * DemoAt takes it when its time and size match.
 */
#include "host/play/PlaySource.h"

#include <cmath>
#include <stdexcept>

#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "host/media/PictureSequence.h"

namespace zc::host {

namespace {

Image CheckedPicture(const std::filesystem::path& path) {
  std::string error;
  Image picture = ReadPicture(path, &error);
  // ReadPicture signals failure by an empty pixel buffer and leaves the reason in error.
  if (picture.rgba.empty()) throw std::runtime_error(error);
  return picture;
}

// Index of the frame shown at a time, looping over count frames.
long long LoopedFrame(double time, double fps, long long count) {
  // For example, 2.5 s at 24 fps gives floor(60) = 60, which with 50 frames is frame 10. A count
  // of 0 leaves the index unwrapped.
  const auto frame = static_cast<long long>(std::floor(time * fps));
  return count > 0 ? frame % count : frame;
}

}  // namespace

std::unique_ptr<PlaySource> PlaySource::Open(PlayInput input, const std::string& path, double fps,
                                             int width, int height) {
  std::unique_ptr<PlaySource> source(new PlaySource(input, path, fps));
  std::string error;
  if (input == PlayInput::kPicture) {
    source->picture = CheckedPicture(path);
  } else if (input == PlayInput::kSequence) {
    source->sequence = FindSequence(path, &error);
    if (source->sequence.empty()) throw std::runtime_error(error);
    source->picture = CheckedPicture(source->sequence.front());
    // The first picture is already loaded, so At at time 0 does not read it again.
    source->shown = 0;
  } else if (input == PlayInput::kClip) {
    source->ReopenClip();
    source->clipInfo = source->clip->Info();
    // The clip's own rate replaces fps when it has one; otherwise the given rate stays.
    if (source->clipInfo.framesPerSecond > 0.0) source->fps = source->clipInfo.framesPerSecond;
  } else if (input == PlayInput::kCamera) {
    source->clip = ClipReader::OpenCamera(path, width, height, &error);
    if (!source->clip) throw std::runtime_error(error);
  }
  return source;
}

std::optional<std::pair<int, int>> PlaySource::NaturalSize() const {
  if (input == PlayInput::kClip) return std::make_pair(clipInfo.width, clipInfo.height);
  if (input == PlayInput::kPicture || input == PlayInput::kSequence)
    return std::make_pair(picture.width, picture.height);
  return std::nullopt;
}

const Image& PlaySource::At(double time, int width, int height) {
  switch (input) {
    case PlayInput::kDemo:
      DemoAt(time, width, height);
      break;
    case PlayInput::kPicture:
      break;
    case PlayInput::kSequence: {
      const long long wanted = LoopedFrame(time, fps, static_cast<long long>(sequence.size()));
      // The picture is read from disk only when the index changes, so a held time or a slow rate
      // reuses the loaded picture.
      if (wanted != shown) picture = CheckedPicture(sequence[static_cast<std::size_t>(wanted)]);
      shown = wanted;
      break;
    }
    case PlayInput::kClip:
      ReadClipFrame(LoopedFrame(time, fps, clipInfo.frames));
      break;
    case PlayInput::kCamera:
      // While time stands still, so does the camera's picture.
      if (time == pictureTime) break;
      if (!clip->Read(&picture)) throw std::runtime_error("the camera at " + path + " stopped");
      pictureTime = time;
      break;
  }
  return picture;
}

void PlaySource::DemoAt(double time, int width, int height) {
  if (preparing.valid()) {
    // get waits for the prepared frame and leaves the future invalid. A frame whose time or size
    // does not match is dropped and drawn again below.
    DemoFrame prepared = preparing.get();
    if (prepared.time == time && prepared.picture.width == width &&
        prepared.picture.height == height) {
      picture = std::move(prepared.picture);
      pictureTime = time;
    }
  }
  if (pictureTime != time || picture.width != width || picture.height != height) {
    picture = DemoFigure(width, height, time);
    pictureTime = time;
  }
}

void PlaySource::Prepare(double time, int width, int height) {
  // Nothing is started while a frame is still being prepared, or when the held picture already
  // matches the time and size.
  if (input != PlayInput::kDemo || preparing.valid() ||
      (time == pictureTime && picture.width == width && picture.height == height))
    return;
  // The lambda captures only values, so the thread touches nothing of this object.
  preparing = std::async(std::launch::async, [time, width, height] {
    return DemoFrame{time, DemoFigure(width, height, time)};
  });
}

void PlaySource::ReopenClip() {
  std::string error;
  clip = ClipReader::Open(path, 0, &error);
  if (!clip) throw std::runtime_error(error);
  // A freshly opened reader has read nothing yet, so the next read gives frame 0.
  shown = -1;
}

// Decoding runs forward only: a frame behind the last one read starts the clip again.
void PlaySource::ReadClipFrame(long long wanted) {
  // For example, when the loop wraps from frame 49 back to 0, the clip is reopened and decoded
  // from its start.
  if (wanted < shown) ReopenClip();
  while (shown < wanted) {
    if (!clip->Read(&picture)) throw std::runtime_error("the clip " + path + " ended early");
    ++shown;
  }
}

}  // namespace zc::host
