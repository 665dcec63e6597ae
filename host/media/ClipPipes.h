// Video clips through the ffmpeg program on pipes, as raw RGBA frames: every codec and container
// ffmpeg knows, with no codec of our own. ffmpeg is needed only when a clip is used.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "host/media/Image.h"
#include "host/media/PendingFile.h"

namespace zc::host {

struct ClipInfo {
  int width = 0;  // as decoded: upright when the clip carries a rotation
  int height = 0;
  double framesPerSecond = 0.0;
  int frames = 0;
  bool vp9Alpha = false;  // VP9 with an alpha plane, which only libvpx decodes
};

// Where ffmpeg's own messages go while it works: a temporary file, removed with this, whose last
// line names the fault when ffmpeg fails.
class FfmpegLog {
 public:
  FfmpegLog();
  ~FfmpegLog();
  FfmpegLog(const FfmpegLog&) = delete;
  FfmpegLog& operator=(const FfmpegLog&) = delete;
  const std::filesystem::path& Path() const { return path; }
  // ": " and ffmpeg's last line, or nothing when it said nothing.
  std::string LastLine() const;

 private:
  std::filesystem::path path;
};

class ClipReader {
 public:
  // Starts decoding at most maxFrames frames of the clip's first video stream, upright. Null,
  // with the reason in error, when there is no such file, ffmpeg is missing or the file holds no
  // video it can decode.
  static std::unique_ptr<ClipReader> Open(const std::string& path, int maxFrames,
                                          std::string* error);
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  // Starts reading a V4L2 camera through ffmpeg, scaled to width × height, with no end. Null,
  // with the reason in error, when ffmpeg is missing or there is no video device at the path.
  static std::unique_ptr<ClipReader> OpenCamera(const std::string& device, int width, int height,
                                                std::string* error);

  const ClipInfo& Info() const { return info; }
  // The next frame, premultiplied; false when the clip has no more.
  bool Read(Image* frame);
  // Why the clip ended before its frames did: ffmpeg's last line, if it said anything.
  std::string Problem() const { return log->LastLine(); }

 private:
  ClipReader(const ClipInfo& info, std::unique_ptr<FfmpegLog> log, std::FILE* pipe)
      : info(info), log(std::move(log)), pipe(pipe) {}
  ClipInfo info;
  std::unique_ptr<FfmpegLog> log;
  std::FILE* pipe;
};

// The ffmpeg command OpenCamera runs: raw RGBA frames of the camera on its standard output.
std::string CameraCommand(const std::string& device, int width, int height);

class ClipWriter {
 public:
  // Starts encoding into the file, codec and container chosen by ffmpeg from its name (MP4:
  // H.264), 4:2:0 colour, an odd width or height padded by a pixel. The file is written under
  // its temporary name. Null, with the reason in error, when ffmpeg is missing.
  static std::unique_ptr<ClipWriter> Open(const std::string& path, int width, int height,
                                          double framesPerSecond, std::string* error);
  // Closes the pipe without checking and removes the unfinished file, when Finish was not called.
  ~ClipWriter();
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  // One premultiplied frame of the opened size; the clip shows it over black. False, with the
  // reason and ffmpeg's last line in error, once ffmpeg takes no more.
  bool Write(const Image& frame, std::string* error);
  // Waits for ffmpeg and hands over the complete clip, still under its temporary name; null,
  // with the reason and ffmpeg's last line in error, when ffmpeg did not write it.
  std::unique_ptr<PendingFile> Finish(std::string* error);

 private:
  ClipWriter(std::unique_ptr<PendingFile> file, std::unique_ptr<FfmpegLog> log, std::FILE* pipe,
             long child)
      : file(std::move(file)), log(std::move(log)), pipe(pipe), child(child) {}
  std::unique_ptr<PendingFile> file;
  std::unique_ptr<FfmpegLog> log;
  std::FILE* pipe;  // null once ffmpeg is done with
  long child;       // ffmpeg's shell, where it is started as a child of its own
};

}  // namespace zc::host
