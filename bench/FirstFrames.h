// The frames a VJ would see stall: the first instance created, its first frames against a steady
// one, the frame that switches debris on and the frame after a viewport change. Each size is
// measured in a process of its own, so that nothing is built yet: once with the driver's shader
// cache as a previous run left it (warm) and once with it off (cold, as after an install).
#pragma once

#include <string>
#include <vector>

#include "host/core/PluginLibrary.h"

namespace zc::bench {

struct FrameSize {
  int width;
  int height;
};

// The argument that makes a process one child measurement, and how it reads.
constexpr char kFirstFramesOption[] = "--first-frames=";
// The child's side: measures from instance creation on at size, resizing to resized at the
// end, and prints its figures on one line. Throws std::runtime_error on a refusal.
void MeasureFirstFrames(const host::PluginLibrary& plugin, FrameSize size, FrameSize resized);

// The parent's side: runs this executable as a child for each size, warm and cold, prints the
// table and gives the number of children that failed or measured nothing.
int FirstFramesTable(const std::vector<FrameSize>& sizes);

// WxH:WxH as the option carries it; false when the text is not that.
bool ParseSizes(const std::string& text, FrameSize& size, FrameSize& resized);

}  // namespace zc::bench
