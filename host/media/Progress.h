// A one-line progress bar for long renders: frames done of the total, frames per second and the
// time left, redrawn in place. Only for a person at a terminal: logs and pipes get none of it.
#pragma once

#include <chrono>
#include <cstdio>
#include <ostream>

namespace zc::host {

// Whether the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

class Progress {
 public:
  // Draws on out only when shown is true.
  Progress(int total, bool shown, std::ostream& out);
  // Ends the bar's line, so that what follows starts on its own.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // One more frame is done.
  void Advance();

 private:
  void Draw(double seconds);
  int total;
  bool shown;
  std::ostream& out;
  int done = 0;
  std::chrono::steady_clock::time_point start;
  double lastDrawn = -1.0;
  bool drawn = false;
};

}  // namespace zc::host
