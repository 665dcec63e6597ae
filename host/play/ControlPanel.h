// play's control panel, a column beside the picture built from what any FFGL plugin says of its
// parameters: a slider over its range for a standard parameter, a drop-down of its labels for an
// option, each showing the plugin's own text for its value and able to go back to its default;
// then the frame rate, the frame time and the tempo with tap tempo.
#pragma once

#include <string>
#include <vector>

#include "host/play/LivePlugin.h"
#include "host/play/PlayTiming.h"

namespace zc::host {

struct PanelReadings {
  double framesPerSecond = 0.0;
  double frameMilliseconds = 0.0;  // a whole frame, measured by the host
  double time = 0.0;
  bool paused = false;
  bool noArcs = false;  // the input is opaque and the plugin follows its alpha
};

class ControlPanel {
 public:
  bool Visible() const { return visible; }
  void ToggleVisible() { visible = !visible; }
  // The width of the column, in the window's units, for a window of this height: its controls
  // are laid in as many columns as the height needs to show them all (up to two, then it
  // scrolls), each as wide as its widest row. Zero while hidden. Needs the window's ImGui.
  float Width(const std::vector<ParameterInfo>& parameters, float height) const;
  // Adds the panel to the current frame as a column from left to the window's right edge;
  // changes go to the plugin at once. bpm is the tempo sent to the plugin (0: none); tapping sets
  // it and the bar's start. Returns whether a parameter or the tempo changed.
  bool Draw(const std::string& title, LivePlugin& plugin, const PanelReadings& readings,
            double* bpm, double* barStart, float left);

 private:
  bool visible = true;
  TapTempo tapTempo;
};

}  // namespace zc::host
