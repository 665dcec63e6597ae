// play's control panel, built from what any FFGL plugin says of its parameters: a slider over its
// range for a standard parameter, a drop-down of its labels for an option, each showing the
// plugin's own text for its value and able to go back to its default; then the frame rate, the
// frame time and the tempo with tap tempo.
#pragma once

#include <string>

#include "host/play/LivePlugin.h"
#include "host/play/PlayTiming.h"

namespace zc::host {

struct PanelReadings {
  double framesPerSecond = 0.0;
  double frameMilliseconds = 0.0;  // a whole frame, measured by the host
  double time = 0.0;
  bool paused = false;
};

class ControlPanel {
 public:
  void ToggleVisible() { visible = !visible; }
  // Adds the panel to the current frame; changes go to the plugin at once. bpm is the tempo sent
  // to the plugin (0: none); tapping sets it and the bar's start.
  void Draw(const std::string& title, LivePlugin& plugin, const PanelReadings& readings,
            double* bpm, double* barStart);

 private:
  bool visible = true;
  TapTempo tapTempo;
};

}  // namespace zc::host
