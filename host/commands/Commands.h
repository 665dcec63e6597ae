// The commands of zc-host, each writing its report to out and its complaints to err.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/media/ContactSheet.h"

namespace zc::host {

// The whole command line: parses it, runs the command and gives the exit code: 0 on success, 2
// for a bad command line, 1 for anything else. errIsTerminal: progress on err as a bar rather
// than as lines.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   bool errIsTerminal);

// Prints the plugin's information record and every parameter. 0 on success.
int RunInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err);

// Larger than any texture a GL 4.1 implementation must support, and far beyond any video.
constexpr int kMaxSide = 16384;

struct Size {
  int width = 0;
  int height = 0;
};

enum class Input { kDemo, kPicture, kSequence, kClip };

struct RenderSettings {
  std::string command = "render";  // as typed, to name it in messages
  Input input = Input::kDemo;
  std::string inputPath;  // picture, folder or pattern, clip
  std::optional<int> frames;
  std::optional<double> fps;
  std::optional<Size> size;
  std::vector<std::string> parameters;  // "Name=value" as typed
  std::optional<double> bpm;
  double hostUnitsPerSecond = 1.0;  // the unit of the times sent: 1000 sends milliseconds
  std::string background = "black";
  bool compare = false;
  std::string outDir;
  bool raw = false;
  std::string outClip;
  std::string sheet;
  SheetOptions sheetOptions;
  std::string font;  // empty: the default font
  std::string plugin;
  bool progressBar = false;  // progress as a bar on a terminal, else a line every few seconds
};

// Renders frames of the demo figure, a picture, a sequence or a clip through the plugin into
// the outputs the settings name. 0 on success, 1 otherwise.
int RunRender(const RenderSettings& settings, std::ostream& out, std::ostream& err);

struct SweepSettings {
  RenderSettings render;            // input, pace, the other parameters; its sheet is the output
  std::vector<std::string> sweeps;  // parameter names, a row each
  std::vector<std::string> values;  // "V1,V2,...", none or one per sweep in the same order
  int steps = 5;                    // values of a standard parameter swept over its range
  int columns = 0;                  // tiles in a row, a sweep wrapping onto more; 0: all in one
};

// Renders the same frames once per value of each swept parameter and writes the last frame of
// each as a labelled tile: a row per parameter, or rows of settings.columns tiles. 0 on success,
// 1 otherwise.
int RunSweep(const SweepSettings& settings, std::ostream& out, std::ostream& err);

struct PlaySettings {
  // The input, its pace (--fps: a fixed time step), --size, --param, --bpm, --background and the
  // plugin, as render takes them.
  RenderSettings source;
  std::string camera;  // a video device: the input instead of source's
  bool watch = false;
  std::optional<int> quitAfter;
  std::pair<int, std::string> snapshotAt{0, ""};  // after frame N (from 1), the PNG file
  std::string script;
};

// Shows the plugin live in a window with its controls until the window closes. 0 on success, 1
// otherwise.
int RunPlay(const PlaySettings& settings, std::ostream& out, std::ostream& err);

}  // namespace zc::host
