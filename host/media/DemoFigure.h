// The built-in demo clip: a keyed figure walking on the spot, so nothing needs media.
#pragma once

#include "host/media/Image.h"

namespace zc::host {

// One frame of the figure at a time in seconds: premultiplied RGBA, transparent around it,
// its matte anti-aliased over about a pixel. The same arguments always give the same picture.
Image DemoFigure(int width, int height, double time);

}  // namespace zc::host
