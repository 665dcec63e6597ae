/*
 * Progress counts frames against an injected clock and reports them in one of two ways, chosen at
 * construction. On a terminal, Advance redraws a bar in place with a carriage return at most every
 * tenth of a second, and always for the last frame. For a log it prints a whole line every five
 * seconds, never for the last frame. Both show Figures: counts, rate and time left. The destructor
 * ends the bar's line once one was drawn.
 */
#include "host/media/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zc::host {

namespace {

constexpr int kBarWidth = 30;
// Redraws closer together than this only flicker.
constexpr double kRedrawSeconds = 0.1;
// Often enough to show a log that the work goes on, seldom enough not to flood it.
constexpr double kLineSeconds = 5.0;

std::string MinutesAndSeconds(double seconds) {
  // Rounded to whole seconds, with negatives taken as zero: 125.4 gives 125, shown as "2:05".
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::string ReadableFigure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, std::fabs(value) < 10.0 ? "%.2g" : "%.0f", value);
  return text;
}

double Progress::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Progress::Progress(int total, bool terminal, std::ostream& out, Clock clock)
    : total(total),
      terminal(terminal),
      out(out),
      clock(std::move(clock)),
      start(this->clock()),
      // The bar shows at once; a log hears only of work that takes a while.
      lastDrawn(terminal ? -kRedrawSeconds : 0.0) {}

void Progress::Advance() {
  ++done;
  const double seconds = clock() - start;
  if (terminal) {
    // The last frame always redraws, so the bar ends full however quickly it came.
    if (done < total && seconds - lastDrawn < kRedrawSeconds) return;
    // An integer share of the bar: 7 of 20 frames fill 30 × 7 / 20 = 10 cells. A total of zero
    // fills it all.
    const int filled = total > 0 ? kBarWidth * done / total : kBarWidth;
    out << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '-') << "] "
        << Figures(seconds) << ' ' << std::flush;
  } else {
    if (done >= total || seconds - lastDrawn < kLineSeconds) return;
    const int percent = total > 0 ? 100 * done / total : 100;
    char head[16];
    std::snprintf(head, sizeof head, "[%3d%%] ", percent);
    out << head << Figures(seconds) << std::endl;
  }
  lastDrawn = seconds;
  drawn = true;
}

std::string Progress::Figures(double seconds) const {
  // 50 frames in 10 s give 5 fps; with 200 in all, the 150 left take 30 s, "0:30". Before any time
  // passes, "-:--" shows.
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  return std::to_string(done) + '/' + std::to_string(total) + " frames  " + ReadableFigure(rate) +
         " fps  " + (rate > 0.0 ? MinutesAndSeconds((total - done) / rate) : "-:--") + " left";
}

Progress::~Progress() {
  if (drawn && terminal) out << '\n' << std::flush;
}

}  // namespace zc::host
