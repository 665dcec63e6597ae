/*
 * Adapts each frame between the caller and the effect. The first Meet fixes the caller for good,
 * which sets the clock's unit (milliseconds for ffmpeg) and the row layout for this width. Time
 * passes the caller's times through that clock. Input, Output and Deliver give the effect tightly
 * packed rows, copying through scratch buffers only when the caller's stride differs from the
 * width. Per frame, the order is Meet, Time, Input, Output, the effect's draw, then Deliver.
 */
#include "adapters/frei0r/CallerFrames.h"

#include <cstring>
#include <sstream>

#include "adapters/frei0r/Effect.h"

namespace zc::frei0r {

CallerFrames::CallerFrames(unsigned width, unsigned height)
    : width(width), height(height), layout{width, true} {}

void CallerFrames::Meet(const void* callSite) {
  // Only the first call site counts; later frames from other addresses change nothing.
  if (!met) Meet(CallerAt(callSite));
}

void CallerFrames::Meet(const Caller& found) {
  met = true;
  caller = found;
  // The clock is made anew here, so its unit follows the caller that was found.
  clock = CallerClock(caller.kind == CallerKind::Ffmpeg);
  layout = RowsOf(caller, width);
  // The text depends only on the caller and the width, so SayOnce prints it once however many
  // instances meet the same case.
  if (!layout.known)
    SayOnce("zem_corva: " + Name() + " may pad the rows of frames " + std::to_string(width) +
            " pixels wide by more than frei0r can pass on, which would shear the picture; frames " +
            "pass through unchanged. " + Workaround());
}

std::string CallerFrames::Name() const {
  if (caller.kind != CallerKind::Ffmpeg) return "the host";
  return "ffmpeg (libavfilter " + VersionText(caller.avfilterVersion) + ")";
}

std::string CallerFrames::Workaround() const {
  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  return "Pad the width to a multiple of " + std::to_string(kWholeRowsWidth) +
         " and crop back: -vf \"pad=ceil(iw/" + std::to_string(kWholeRowsWidth) + ")*" +
         std::to_string(kWholeRowsWidth) + ":ih:color=black@0,frei0r=zem_corva:...,crop=" + size +
         ":0:0\", or render with zc-host";
}

// The line includes hostTime, so each distinct unusable time makes a distinct line for SayOnce.
double CallerFrames::Time(double hostTime) {
  const double time = clock.Time(hostTime);
  if (clock.Counting()) {
    std::ostringstream line;
    line << "zem_corva: " << Name() << " passes no usable time (" << hostTime
         << "); the effect counts frames on a clock of its own, " << clock.Step() << " s a frame";
    if (caller.kind == CallerKind::Ffmpeg)
      line << ". ffmpeg loses the frames' times where it copies them at some widths; for the "
              "clip's own times: "
           << Workaround();
    SayOnce(line.str());
  }
  return time;
}

const std::uint32_t* CallerFrames::Input(const std::uint32_t* in) {
  // Without padding, the effect reads the caller's own frame and nothing is copied.
  if (!Padded()) return in;
  // The buffer is resized on every padded frame but stays the same size, so it is allocated only
  // once.
  packedIn.resize(static_cast<std::size_t>(width) * height);
  PackRows(in, layout.stride, width, height, packedIn.data());
  return packedIn.data();
}

std::uint32_t* CallerFrames::Output(std::uint32_t* out) {
  if (!Padded()) return out;
  packedOut.resize(static_cast<std::size_t>(width) * height);
  return packedOut.data();
}

// Must run after the effect has drawn into the buffer that Output returned. Without padding, the
// effect already wrote straight into out.
void CallerFrames::Deliver(std::uint32_t* out) const {
  if (Padded()) UnpackRows(packedOut.data(), width, height, layout.stride, out);
}

// Copies row by row at the caller's stride, 4 bytes per pixel, and leaves the padding between rows
// untouched.
void CallerFrames::PassThrough(const std::uint32_t* in, std::uint32_t* out) const {
  if (in == out) return;
  for (unsigned y = 0; y < height; ++y)
    std::memcpy(out + y * layout.stride, in + y * layout.stride, width * 4u);
}

}  // namespace zc::frei0r
