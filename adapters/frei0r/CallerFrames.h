// What the face does for its caller around each frame of an instance: meets the caller at the
// first frame, gives the effect the caller's time in seconds and the caller's rows without their
// padding, and says once what it cannot mend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/frei0r/Caller.h"
#include "adapters/frei0r/CallerClock.h"
#include "adapters/frei0r/RowLayout.h"

namespace zc::frei0r {

class CallerFrames {
 public:
  CallerFrames(unsigned width, unsigned height);

  // At the first frame only: who calls from this address decides the time's unit and the rows.
  void Meet(const void* callSite);
  void Meet(const Caller& found);
  // Whether the effect can be given the caller's rows; when not, frames pass through.
  bool RowsKnown() const { return layout.known; }
  // The effect's time at the frame with the caller's time.
  double Time(double hostTime);
  // The caller's input as rows one after another: its own frame where its rows are so.
  const std::uint32_t* Input(const std::uint32_t* in);
  // Where the effect's output goes, and then to the caller's rows.
  std::uint32_t* Output(std::uint32_t* out);
  void Deliver(std::uint32_t* out) const;
  // The input unchanged in the output, in the caller's rows.
  void PassThrough(const std::uint32_t* in, std::uint32_t* out) const;

 private:
  bool Padded() const { return layout.stride != width; }
  std::string Name() const;
  std::string Workaround() const;

  unsigned width;
  unsigned height;
  bool met = false;
  Caller caller;
  CallerClock clock;
  RowLayout layout;
  std::vector<std::uint32_t> packedIn;
  std::vector<std::uint32_t> packedOut;
};

}  // namespace zc::frei0r
