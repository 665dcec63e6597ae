// Who calls the filter. frei0r says nothing of its hosts, but they differ: ffmpeg's frei0r filter
// (libavfilter, so also mpv and anything else built on it) passes its time in milliseconds and
// pads its rows; MLT and GStreamer pass seconds and rows without padding. The library a call
// comes from tells them apart.
#pragma once

#include <string>

namespace zc::frei0r {

enum class CallerKind { Unknown, Ffmpeg, Mlt, GStreamer };

struct Caller {
  CallerKind kind = CallerKind::Unknown;
  std::string library;           // the file the call came from; empty when none is found
  unsigned avfilterVersion = 0;  // ffmpeg's avfilter_version(): major << 16 | minor << 8 | micro
};

// The kind of caller a library is, by its file name (a path or not).
CallerKind KindOfLibrary(const std::string& path);
// The caller whose code holds this address (a return address in an entry point).
Caller CallerAt(const void* address);
// "8.44.100".
std::string VersionText(unsigned version);

}  // namespace zc::frei0r
