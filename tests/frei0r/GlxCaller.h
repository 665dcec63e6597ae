// A GLX context of a caller's own, current on a small pbuffer of the X server DISPLAY names,
// released and freed when it goes. X11's headers stay in its source: their macros clash with
// gtest's names.
#pragma once

#include <memory>

namespace zc::test {

class GlxCaller {
 public:
  GlxCaller();
  ~GlxCaller();
  GlxCaller(const GlxCaller&) = delete;
  GlxCaller& operator=(const GlxCaller&) = delete;

  // Whether the context was made and made current.
  bool Made() const;
  // Whether the thread's current GLX context, drawable and display are still this one's.
  bool StillCurrent() const;
  // A setting of the caller's own in its context, and whether it is still what was set.
  void SetClearColour(float red, float green, float blue, float alpha);
  bool ClearColourIs(float red, float green, float blue, float alpha) const;
  // Whether the context holds no GL error.
  bool NoGlError() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles;
};

}  // namespace zc::test
