// Progress of long renders: frames done of the total, frames per second and the time left. For
// a person at a terminal, a bar redrawn in place; for a log or a pipe, a line every few seconds.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace zc::host {

// Whether the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// A figure as people read it: two significant digits below ten, whole from there ("0.63",
// "1.3", "11").
std::string ReadableFigure(double value);

class Progress {
 public:
  // Seconds since any fixed moment.
  using Clock = std::function<double()>;
  static double SteadySeconds();

  // A bar on out when terminal is true, else a line every few seconds.
  Progress(int total, bool terminal, std::ostream& out, Clock clock = SteadySeconds);
  // Ends the bar's line, so that what follows starts on its own.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // One more frame is done.
  void Advance();

 private:
  std::string Figures(double seconds) const;
  int total;
  bool terminal;
  std::ostream& out;
  Clock clock;
  int done = 0;
  double start;
  double lastDrawn;
  bool drawn = false;
};

}  // namespace zc::host
