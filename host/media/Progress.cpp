#include "host/media/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

std::string Clock(double seconds) {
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

Progress::Progress(int total, bool shown, std::ostream& out)
    : total(total), shown(shown), out(out), start(std::chrono::steady_clock::now()) {}

void Progress::Advance() {
  ++done;
  if (!shown) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (done < total && seconds - lastDrawn < kRedrawSeconds) return;
  lastDrawn = seconds;
  Draw(seconds);
}

void Progress::Draw(double seconds) {
  const int filled = total > 0 ? kBarWidth * done / total : kBarWidth;
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, " %d/%d frames  %.1f fps  %s left ", done, total, rate,
                rate > 0.0 ? Clock((total - done) / rate).c_str() : "-:--");
  out << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '-') << ']' << numbers
      << std::flush;
  drawn = true;
}

Progress::~Progress() {
  if (drawn) out << '\n' << std::flush;
}

}  // namespace zc::host
