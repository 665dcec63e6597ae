// What a host counts to see that a plugin left nothing behind on its context.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/ffgl/GL.h"

namespace zc::host {

// The names of every live GL object of the current context, by kind ("texture", "program", ...),
// up to a margin beyond the highest name handed out so far.
using GlObjectNames = std::map<std::string, std::vector<GLuint>>;
GlObjectNames LiveGlObjects();

}  // namespace zc::host
