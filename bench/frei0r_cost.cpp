// What the frei0r filter adds to the effect's own frame, in copies (bench/CopyUnit.h): straight
// alpha to premultiplied with the rows turned over, the upload, the readback, and back to
// straight alpha, each by the calls the filter makes. Medians of many runs, at 1280x720 and
// 1920x1080 (--quick: a small size and few runs, to check that it works).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/CopyUnit.h"
#include "host/core/HeadlessGL.h"
#include "host/core/StraightAlpha.h"
#include "host/media/DemoFigure.h"

namespace {

double MedianMs(int runs, const std::function<void()>& step) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[runs / 2];
}

void Measure(int width, int height, int runs) {
  const zc::host::Image figure = zc::host::DemoFigure(width, height, 0.5);
  std::vector<std::uint8_t> straight(figure.rgba.size());
  for (std::size_t i = 0; i < straight.size(); i += 4)
    zc::host::UnpremultiplyPixel(&figure.rgba[i], &straight[i]);
  std::vector<std::uint8_t> frame(straight.size());
  std::vector<std::uint8_t> out(straight.size());

  const zc::bench::CopyUnit unit(width, height, figure.rgba.data());
  const GLuint texture = zc::bench::MakeTexture(width, height, nullptr);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  const double copy = MedianMs(runs, [&] {
    unit.Draw();
    glFinish();
  });
  const double in = MedianMs(
      runs, [&] { zc::host::PremultiplyFlipped(straight.data(), width, height, frame.data()); });
  const double upload = MedianMs(runs, [&] {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glFinish();
  });
  // The copy unbinds every framebuffer when it is done.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const double readback = MedianMs(
      runs, [&] { glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data()); });
  const double back = MedianMs(
      runs, [&] { zc::host::UnpremultiplyFlipped(frame.data(), width, height, out.data()); });
  const double total = in + upload + readback + back;
  std::printf(
      "%dx%d  copy %.2f ms | premultiply+flip %.2f  upload %.2f  readback %.2f  "
      "unpremultiply+flip %.2f | added %.2f ms = %.2f copies\n",
      width, height, copy, in, upload, readback, back, total, total / copy);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::string error;
  auto context = zc::host::HeadlessContext::Create({}, &error);
  if (!context) {
    std::fprintf(stderr, "zc_frei0r_cost: %s\n", error.c_str());
    return 1;
  }
  if (quick) {
    Measure(128, 72, 3);
    return 0;
  }
  Measure(1280, 720, 40);
  Measure(1920, 1080, 40);
  return 0;
}
