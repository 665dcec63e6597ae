// Offscreen colour targets: the per-instance record and the process-wide shared pool.
#pragma once

#include <cstddef>

#include "plugin/ffgl/FBO.h"

namespace zc {

// Width, height, internal format, framebuffer id, colour texture id; exists when the
// framebuffer id is not 0.
using RenderTarget = ffglex::FFGLFBO;

// A pooled RGBA8 target shared by instances of one GL context and size.
struct SharedTarget {
  void* context = nullptr;
  unsigned width = 0;
  unsigned height = 0;
  unsigned internalFormat = 0;
  int references = 0;
  RenderTarget target;
};

// Points holder at a pooled target of this size in the current context, making one if needed.
bool acquireSharedTarget(SharedTarget*& holder, unsigned width, unsigned height);
// Nulls the holder and drops its reference; the last reference frees the target.
void releaseSharedTarget(SharedTarget*& holder);
// Entries in the pool; for tests.
std::size_t SharedTargetPoolSize();

}  // namespace zc
