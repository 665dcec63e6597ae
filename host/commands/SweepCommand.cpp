/*
 * Renders a sweep: a contact sheet whose tiles each run their own plugin instance, with one swept
 * parameter at one value on top of the common settings. PlanTiles turns each swept parameter's
 * values into tiles placed row by row. Sweep creates and sets an instance per tile and feeds every
 * instance the same input picture at each frame time. It then flattens each instance's last output
 * onto the background, places it in the sheet's cells and writes the file.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/Commands.h"
#include "host/commands/RenderSteps.h"
#include "host/media/Background.h"
#include "host/media/ContactSheet.h"
#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"
#include "host/media/PendingFile.h"
#include "host/media/Progress.h"

namespace zc::host {

namespace {

// One tile: the swept parameter at one value, on top of the other settings.
struct Tile {
  // Grid position; rows never decrease in the order PlanTiles appends tiles, which Grid depends
  // on.
  int row = 0;
  int column = 0;
  ParameterSetting setting;
  std::string label;
  // Owned per tile, so each tile keeps its own plugin state across frames; null until Sweep
  // creates it.
  std::unique_ptr<PluginInstance> instance;
};

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::istringstream stream(list);
  for (std::string item; std::getline(stream, item, ',');) items.push_back(item);
  // getline drops an empty last item, so "a,b," yields only "a" and "b"; this adds the empty one
  // back, while "a,,b" already keeps its middle empty item.
  if (!list.empty() && list.back() == ',') items.emplace_back();
  return items;
}

std::string Number(float value) {
  char text[32];
  // Four significant digits: 0.333333 gives "0.3333" and 12345 gives "1.234e+04"; this text both
  // labels tiles and becomes the value resolved for them.
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return text;
}

// The values typed for the row, or else every option, or steps values over the range.
std::vector<std::string> RowValues(const ParameterInfo& parameter, const std::string& typed,
                                   int steps) {
  if (!typed.empty()) return Split(typed);
  if (!parameter.options.empty()) return parameter.options;
  if (!parameter.hasRange)
    throw std::runtime_error(parameter.name + " has no range to sweep; give its --values");
  std::vector<std::string> values;
  // Evenly spaced with both ends included: min 0, max 1 and steps 5 give 0, 0.25, 0.5, 0.75, 1.
  for (int step = 0; step < steps; ++step)
    values.push_back(
        Number(parameter.min + (parameter.max - parameter.min) * static_cast<float>(step) /
                                   static_cast<float>(steps - 1)));
  return values;
}

// An option by its label, anything else as "Name = value".
std::string TileLabel(const ParameterInfo& parameter, const ParameterSetting& setting) {
  for (std::size_t i = 0; i < parameter.options.size(); ++i) {
    // An option without its own entry in optionValues stands for its index.
    const float value =
        i < parameter.optionValues.size() ? parameter.optionValues[i] : static_cast<float>(i);
    // An exact float match against the resolved value; when no option matches, the label falls
    // back to the name and number below.
    if (value == setting.value) return parameter.options[i];
  }
  const std::string& name = parameter.displayName.empty() ? parameter.name : parameter.displayName;
  return name + " = " + Number(setting.value);
}

// Each sweep starts a row of its own and wraps after columns tiles; 0 columns: one row each. A
// parameter set by --param too would show one value while its tiles show others.
std::vector<Tile> PlanTiles(const SweepSettings& settings,
                            const std::vector<ParameterInfo>& parameters,
                            const std::vector<ParameterSetting>& common) {
  std::vector<Tile> tiles;
  int firstRow = 0;
  for (std::size_t sweep = 0; sweep < settings.sweeps.size(); ++sweep) {
    const ParameterInfo& parameter = FindParameter(settings.sweeps[sweep], parameters);
    // A swept parameter that is also among the common settings is refused, so no tile's label
    // disagrees with the value the instance was set to.
    for (const ParameterSetting& set : common)
      if (set.index == parameter.index)
        throw std::runtime_error(parameter.name +
                                 " is swept, so it cannot also be set by --param " + set.name +
                                 "=" + set.shown);
    // Typed value lists pair with sweeps by position; a sweep past the end of the list takes its
    // options or its range instead.
    const std::string typed = sweep < settings.values.size() ? settings.values[sweep] : "";
    const std::vector<std::string> values = RowValues(parameter, typed, settings.steps);
    const int columns = settings.columns > 0 ? settings.columns : static_cast<int>(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
      Tile tile;
      // Example: 3 columns and 7 values from firstRow 0 give rows 0,0,0,1,1,1,2 and columns
      // 0,1,2,0,1,2,0; the next sweep then starts on row 3.
      tile.row = firstRow + static_cast<int>(index) / columns;
      tile.column = static_cast<int>(index) % columns;
      // Each value goes back through ResolveParameter as a name=value text, so it is checked and
      // converted like a typed setting.
      tile.setting = ResolveParameter(parameter.name + "=" + values[index], parameters);
      tile.label = TileLabel(parameter, tile.setting);
      tiles.push_back(std::move(tile));
    }
    firstRow = tiles.back().row + 1;
  }
  return tiles;
}

// The grid's size in tiles: as wide as its widest row, as tall as its last row.
std::pair<int, int> Grid(const std::vector<Tile>& tiles) {
  int columns = 0;
  // The width comes from the furthest column of any tile; the height comes from the last tile
  // alone, which holds because tiles are planned in row order.
  for (const Tile& tile : tiles) columns = std::max(columns, tile.column + 1);
  return {columns, tiles.back().row + 1};
}

void Sweep(const SweepSettings& settings, std::ostream& out, std::ostream& err) {
  const RenderSettings& render = settings.render;
  RenderSession session = OpenSession(render, err);
  const Size size = session.size;
  const int frames = session.frames;
  const std::vector<ParameterSetting>& common = session.parameters;
  std::string error;
  std::vector<Tile> tiles = PlanTiles(settings, session.parameterInfo, common);
  for (Tile& tile : tiles) {
    tile.instance =
        Checked(PluginInstance::Create(*session.plugin, {size.width, size.height}, &error), error);
    // The common settings go in first and the tile's swept value after them.
    SetParameters(*tile.instance, common);
    SetParameters(*tile.instance, {tile.setting});
  }

  // Every instance is fed the same picture for each frame, so the tiles share their history.
  const std::vector<double> times = FrameTimes(0.0, session.fps, frames);
  TransparencyNote note(render,
                        std::any_of(tiles.begin(), tiles.end(),
                                    [&](const Tile& tile) {
                                      std::vector<ParameterSetting> set = common;
                                      set.push_back(tile.setting);
                                      return FollowsAlpha(session.parameterInfo, set);
                                    }),
                        err);
  {
    // The total is one step per tile per frame.
    Progress progress(frames * static_cast<int>(tiles.size()), render.progressBar, err);
    const FrameSource source = MakeSource(size, session.input);
    // Time is the outer loop, so every instance has taken frame n before any instance takes frame
    // n+1.
    for (const double time : times) {
      StopIfInterrupted();
      const Image fed = source(time);
      note.Fed(fed);
      for (Tile& tile : tiles) {
        // Each call runs a single frame at this time: the source lambda ignores its time and
        // returns the picture already made, and the second lambda lets every frame go on.
        if (!RunFrames(
                *tile.instance, [&fed](double) { return fed; }, {time},
                [](const PluginInstance&, double) { return true; }, render.bpm.value_or(0.0)))
          throw std::runtime_error("the plugin refused a frame of " + tile.label);
        progress.Advance();
      }
    }
  }

  const auto [columns, rows] = Grid(tiles);
  SheetOptions options = render.sheetOptions;
  options.tiles = rows * columns;
  options.columns = columns;
  std::vector<int> places;
  // Cells are numbered row by row, as row*columns+column; a row shorter than the widest leaves its
  // trailing cells with no offer.
  for (int place = 0; place < rows * columns; ++place) places.push_back(place);
  ContactSheet sheet(SheetLayout::For(options, rows * columns, size.width, size.height), places);
  const Image background = MakeBackground(render.background, size.width, size.height);
  // Only each tile's output after the last frame reaches the sheet.
  for (const Tile& tile : tiles)
    sheet.Offer(tile.row * columns + tile.column, tile.label,
                Flattened(tile.instance->ReadOutput(), background));
  const std::unique_ptr<PendingFile> file = WriteSheet(render, sheet, *session.font, err);
  // Checked again after writing, so an interrupt during the write stops before the file is
  // committed.
  StopIfInterrupted();
  CommitAll({file.get()});

  // frames - 1 is the index of the last frame, the one shown on the sheet, and times.back() is its
  // time.
  out << "swept " << tiles.size() << " tiles of frame " << frames - 1 << " ("
      << ReadableFigure(times.back()) << " s), " << size.width << 'x' << size.height << ", through "
      << render.plugin << '\n';
  for (const ParameterSetting& parameter : common)
    out << "parameter " << parameter.name << " = " << parameter.shown << '\n';
  out << "sheet: " << render.sheet << '\n';
}

}  // namespace

int RunSweep(const SweepSettings& settings, std::ostream& out, std::ostream& err) {
  return Reported(settings.render, err, [&] { Sweep(settings, out, err); });
}

}  // namespace zc::host
