// The one place that decides how GL entry points are reached.
#pragma once

#include <GL/glew.h>

namespace ffglex {
// Loads the GL entry points once per process; later calls return the first outcome.
bool LoadGL();
}  // namespace ffglex
