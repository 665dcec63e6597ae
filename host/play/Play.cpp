/*
 * Play runs one Player until the window closes or an interrupt arrives. The constructor checks the
 * plugin file and the snapshot output, then opens the source, the window and the plugin. It then
 * applies the parameters given, the script and the file watch. Each pass of Run takes keys and
 * follows the window's size and a rebuilt library. It then advances the clock, applies script
 * changes, draws the plugin only when something changed or time runs, and draws the panel beside
 * the output. A recording repeats the last frame drawn as the pace asks. Failures that end play
 * are thrown as runtime_error.
 */
#include "host/play/Play.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/core/LibraryFile.h"
#include "host/core/ParameterValues.h"
#include "host/media/Background.h"
#include "host/media/ClipPipes.h"
#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"
#include "host/media/OutputFiles.h"
#include "host/media/PendingFile.h"
#include "host/media/TransparencyHint.h"
#include "host/play/ControlPanel.h"
#include "host/play/FileWatch.h"
#include "host/play/LivePlugin.h"
#include "host/play/PlayScript.h"
#include "host/play/PlaySource.h"
#include "host/play/PlayTiming.h"
#include "host/play/PlayWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zc::host {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 360;
constexpr double kDefaultFps = 30.0;
// How long a rebuilt library must stay unchanged before it is loaded.
constexpr double kSettleSeconds = 0.5;

// A camera, when named, wins over the source's input.
PlayInput InputOf(const PlaySettings& settings) {
  if (!settings.camera.empty()) return PlayInput::kCamera;
  switch (settings.source.input) {
    case Input::kPicture:
      return PlayInput::kPicture;
    case Input::kSequence:
      return PlayInput::kSequence;
    case Input::kClip:
      return PlayInput::kClip;
    case Input::kDemo:
      break;
  }
  return PlayInput::kDemo;
}

// A file name in the current folder that nothing has yet: zc-<what>-<date>-<time><extension>.
std::string NewFileName(const std::string& what, const std::string& extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int count = 1;; ++count) {
    const std::string name =
        "zc-" + what + "-" + stamp + (count > 1 ? "-" + std::to_string(count) : "") + extension;
    if (!std::filesystem::exists(name)) return name;
  }
}

// The plugin's own name, or else its file's.
std::string PanelTitle(const std::string& path, const std::optional<PluginInfo>& info) {
  return info && !info->name.empty() ? info->name : std::filesystem::path(path).filename().string();
}

// A rate as people read it: one decimal.
std::string Rounded(double value) {
  // 29.96 becomes "30.0".
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << value;
  return text.str();
}

// All of play's state for one run: the source, window and plugin, the clock and script, the panel,
// and the recording.
class Player {
 public:
  Player(const PlaySettings& settings, std::ostream& out, std::ostream& err);
  void Run();

 private:
  void TakeKeys();
  // The width of the panel's column in the window's units; 0 while it is hidden.
  float PanelUnits() const;
  // Each of these returns whether the plugin's next frame differs from its last for it.
  bool FollowWindowSize();
  bool ReloadIfRebuilt();
  bool ApplyScript(double time);
  void DrawPluginFrame(double time);
  void NoteIfNoArcs(const Image& input);
  bool Snapshot(const std::string& path, std::string* error);
  void ToggleRecording();
  // The output just drawn, at this host time, into the recording.
  void Record(double time);
  bool WriteHeld(int times);
  void StopRecording();
  void MakeBackground();

  const PlaySettings& settings;
  std::ostream& out;
  std::ostream& err;
  std::unique_ptr<PlaySource> source;
  std::unique_ptr<PlayWindow> window;
  std::unique_ptr<LivePlugin> plugin;
  std::string title;  // the plugin's name
  Image background;
  PictureTexture backgroundTexture;
  PlayClock clock;
  // An empty script until the settings name one.
  ScriptPlayer script{{}};
  std::optional<FileWatch> watch;
  ControlPanel panel;
  PanelReadings readings;
  // Zero or less sends no beat to the plugin.
  double bpm;
  double barStart = 0.0;
  // Window frames so far, counted whether or not the plugin drew.
  int frames = 0;
  bool noArcsNoted = false;
  std::unique_ptr<ClipWriter> recording;
  std::string recordingPath;
  std::optional<RecordingPace> pace;
  // Flattened onto the background, as the window shows it.
  Image held;  // the frame the recording shows until the next one is drawn
  FrameRate rate;
};

// The clock steps by 1 / fps when an fps is given, else by 0.
Player::Player(const PlaySettings& settings, std::ostream& out, std::ostream& err)
    : settings(settings),
      out(out),
      err(err),
      clock(settings.source.fps ? 1.0 / *settings.source.fps : 0.0),
      bpm(settings.source.bpm.value_or(0.0)) {
  // A file that cannot be loaded is refused before any window opens.
  if (const std::string problem = LibraryFileProblem(settings.source.plugin); !problem.empty())
    throw std::runtime_error(problem);
  // The snapshot is checked against every input path before anything runs, and its folder is made
  // now.
  if (!settings.snapshotAt.second.empty()) {
    CheckOutputs({{"--snapshot-at", settings.snapshotAt.second, OutputKind::kPicture}},
                 {settings.source.inputPath, settings.camera, settings.source.background,
                  settings.source.plugin, settings.script});
    MakeParentFolder(settings.snapshotAt.second);
  }
  // The size asked for, when given or when the source has none of its own. Otherwise it is the
  // source's natural size: a 1920x1080 clip with no size asked opens at 1920x1080, and a source
  // with no natural size opens at 640x360.
  const Size asked = settings.source.size.value_or(Size{kDefaultWidth, kDefaultHeight});
  source = PlaySource::Open(InputOf(settings),
                            settings.camera.empty() ? settings.source.inputPath : settings.camera,
                            settings.source.fps.value_or(kDefaultFps), asked.width, asked.height);
  const auto natural = source->NaturalSize();
  const Size size =
      settings.source.size || !natural ? asked : Size{natural->first, natural->second};

  std::string error;
  // Opened before the plugin, which needs a current GL context when it loads.
  window =
      PlayWindow::Open("zc-host play: " + settings.source.plugin, size.width, size.height, &error);
  if (!window) throw std::runtime_error(error);
  plugin = LivePlugin::Load(settings.source.plugin, size.width, size.height, &error);
  if (!plugin) throw std::runtime_error(error);
  // The window is the output and the panel's column beside it.
  window->Widen(static_cast<int>(PanelUnits()));
  window->Show();
  title = PanelTitle(settings.source.plugin, plugin->Info());
  // Any assignment the plugin refuses ends play before the first frame.
  for (const std::string& assignment : settings.source.parameters) {
    const ParameterSetting setting = ResolveParameter(assignment, plugin->Parameters());
    if (!plugin->Instance().SetParameter(setting.index, setting.value))
      throw std::runtime_error("the plugin refused " + setting.name + "=" + setting.shown);
    out << "parameter " << setting.name << " = " << setting.shown << '\n';
  }
  // Read against the loaded plugin's parameters, so names resolve as the command line's do.
  if (!settings.script.empty())
    script = ScriptPlayer(ReadScript(settings.script, plugin->Parameters()));
  if (settings.watch) watch.emplace(settings.source.plugin, kSettleSeconds);
  // The background needs the instance's size.
  MakeBackground();
  out << "playing " << settings.source.plugin << " at " << size.width << 'x' << size.height
      << std::endl;
}

void Player::MakeBackground() {
  const PluginInstance& instance = plugin->Instance();
  // Rebuilt at the instance's size, so it is made again whenever the output is resized.
  background =
      zc::host::MakeBackground(settings.source.background, instance.Width(), instance.Height());
  backgroundTexture.Upload(background.width, background.height, background.rgba.data());
}

void Player::Run() {
  double last = PlayWindow::Seconds();
  // While time stands still the picture does too: the plugin draws only for a change.
  bool changed = true;
  while (!window->ShouldClose() && InterruptSignal() == 0) {
    window->BeginFrame();
    TakeKeys();
    changed |= FollowWindowSize();
    changed |= ReloadIfRebuilt();
    const double now = PlayWindow::Seconds();
    // The first pass advances by zero, so play starts at the clock's own start rather than after
    // the set-up time.
    const double time = clock.Advance(frames == 0 ? 0.0 : now - last);
    last = now;
    changed |= ApplyScript(time);
    // A paused clock still draws after a change from keys, the window, a reload or the script.
    const bool draws = changed || !clock.Paused();
    if (draws) DrawPluginFrame(time);
    const PluginInstance& instance = plugin->Instance();
    // The source readies the frame for the next time while this one is shown.
    source->Prepare(clock.Next(), instance.Width(), instance.Height());
    ++frames;
    std::string error;
    // Since frames was just incremented, a snapshot at frame 1 is the first frame drawn.
    if (frames == settings.snapshotAt.first && !Snapshot(settings.snapshotAt.second, &error))
      throw std::runtime_error(error);
    readings.framesPerSecond = rate.Recent();
    readings.frameMilliseconds = rate.Recent() > 0.0 ? 1000.0 / rate.Recent() : 0.0;
    readings.time = time;
    readings.paused = clock.Paused();
    const float column = PanelUnits();
    // The panel's result carries to the next pass, so a control moved now redraws the plugin then,
    // paused or not.
    changed = panel.Draw(title, *plugin, readings, &bpm, &barStart,
                         static_cast<float>(window->Size().first) - column);
    window->ShowPicture(backgroundTexture.Id(), instance.OutputTexture(), instance.Width(),
                        instance.Height(), column);
    window->EndFrame();
    rate.Frame(PlayWindow::Seconds(), draws);
    // The window closes here, and the loop ends at its next test.
    if (settings.quitAfter && frames >= *settings.quitAfter) window->Close();
  }
  // Ctrl-C ends play as Q does: a recording is finished and kept.
  StopRecording();
  // The rate is the plugin's, between frames it drew one after another: the first frame's
  // start-up work and the window's own frames while paused are left out.
  if (rate.Drawn() > 1)
    out << "drew " << rate.Drawn() << " frames, " << Rounded(rate.Mean()) << " frames per second"
        << std::endl;
  const auto& [snapshotFrame, snapshotPath] = settings.snapshotAt;
  // A snapshot frame never reached is an error, so a script that waited for the file learns it was
  // never written.
  if (!snapshotPath.empty() && frames < snapshotFrame)
    throw std::runtime_error(
        "play ended after " + std::to_string(frames) + " frames, before the snapshot at frame " +
        std::to_string(snapshotFrame) + ": nothing was written to " + snapshotPath);
}

void Player::TakeKeys() {
  for (int key : window->TakePressedKeys()) {
    if (key == GLFW_KEY_SPACE) clock.TogglePause();
    std::string error;
    // A failed snapshot is reported and play goes on.
    if (key == GLFW_KEY_S && !Snapshot(NewFileName("snapshot", ".png"), &error))
      err << "zc-host play: " << error << std::endl;
    if (key == GLFW_KEY_R) ToggleRecording();
    if (key == GLFW_KEY_F) window->ToggleFullscreen();
    if (key == GLFW_KEY_H) {
      // The window gives the column back, or makes room for it, so that the output keeps its size.
      const float shown = PanelUnits();
      panel.ToggleVisible();
      window->Widen(static_cast<int>(PanelUnits() - shown));
    }
    if (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_Q) window->Close();
  }
}

float Player::PanelUnits() const {
  // Rounded up, so the column never gets less than its width.
  return std::ceil(panel.Width(plugin->Parameters(), static_cast<float>(window->Size().second)));
}

// The output follows the picture's room in the window, as a host's output does: the plugin gets
// the new viewport.
bool Player::FollowWindowSize() {
  // The room for the picture, with the panel's column taken out.
  const auto [width, height] = window->PictureSize(PanelUnits());
  PluginInstance& instance = plugin->Instance();
  // A size of zero or less, or no change, leaves the plugin as it is.
  if (width <= 0 || height <= 0 || (width == instance.Width() && height == instance.Height()))
    return false;
  if (!instance.Resize(width, height))
    throw std::runtime_error("the plugin refused the viewport " + std::to_string(width) + 'x' +
                             std::to_string(height));
  // The writer was opened at the old size, so the recording is finished and kept.
  if (recording) {
    err << "zc-host play: the output changed size, so the recording ends\n";
    StopRecording();
  }
  MakeBackground();
  out << "output " << width << 'x' << height << std::endl;
  return true;
}

bool Player::ReloadIfRebuilt() {
  // Settled is true once per settled change, so each rebuild reloads once.
  if (!watch || !watch->Settled(PlayWindow::Seconds())) return false;
  std::string error;
  // On failure the old plugin keeps running with its values.
  if (plugin->Reload(&error)) {
    out << "reloaded " << settings.source.plugin << std::endl;
    return true;
  }
  err << "zc-host play: kept the plugin running, the rebuilt one failed: " << error << std::endl;
  return false;
}

bool Player::ApplyScript(double time) {
  bool applied = false;
  // Each due change stands alone: one the plugin refuses is reported and skipped, and the rest
  // still apply.
  for (const ScriptChange& change : script.Due(time)) {
    try {
      const ParameterSetting setting = ResolveParameter(change.assignment, plugin->Parameters());
      if (!plugin->Instance().SetParameter(setting.index, setting.value))
        throw std::runtime_error("the plugin refused " + change.assignment);
      out << "at " << change.time << " s: " << setting.name << " = " << setting.shown << std::endl;
      applied = true;
    } catch (const std::runtime_error& refused) {
      err << "zc-host play: script: " << refused.what() << std::endl;
    }
  }
  return applied;
}

void Player::DrawPluginFrame(double time) {
  PluginInstance& instance = plugin->Instance();
  // With no tempo, the beat counts as accepted. Otherwise the phase runs from barStart, which
  // tapping moves.
  const bool beat =
      bpm <= 0.0 || instance.SetBeat(static_cast<float>(bpm), BarPhase(time - barStart, bpm));
  const Image& input = source->At(time, instance.Width(), instance.Height());
  // Beat, then time, then the frame, in that order. frames is not yet incremented, so the frame
  // named is this one.
  if (!beat || !instance.SetTime(time) || !instance.Process(input))
    throw std::runtime_error("the plugin refused frame " + std::to_string(frames + 1));
  NoteIfNoArcs(input);
  // After Process, so the held frame becomes this output once the previous one has been written.
  Record(time);
}

// Said once on the terminal; the panel says it while it holds.
void Player::NoteIfNoArcs(const Image& input) {
  const PluginInstance& instance = plugin->Instance();
  // Checked on each frame drawn, since either the mask source or the input can change.
  readings.noArcs = FollowsAlpha(plugin->Parameters(),
                                 [&](const ParameterInfo& parameter) {
                                   return instance.ParameterValue(parameter.index);
                                 }) &&
                    IsOpaque(input);
  if (!readings.noArcs || noArcsNoted) return;
  err << "zc-host play: " << kNoTransparencyHint << std::endl;
  noArcsNoted = true;
}

bool Player::Snapshot(const std::string& path, std::string* error) {
  if (!WritePng(plugin->Instance().ReadOutput(), path, error)) return false;
  out << "snapshot: " << path << std::endl;
  return true;
}

void Player::ToggleRecording() {
  // A second R finishes the recording.
  if (recording) return StopRecording();
  const PluginInstance& instance = plugin->Instance();
  std::string error;
  recordingPath = NewFileName("recording", ".mp4");
  recording = ClipWriter::Open(recordingPath, instance.Width(), instance.Height(),
                               settings.source.fps.value_or(kDefaultFps), &error);
  if (!recording) {
    err << "zc-host play: cannot record: " << error << std::endl;
    return;
  }
  out << "recording to " << recordingPath << " (R stops)" << std::endl;
  // What the window shows now starts the recording, at the time the next frame will have.
  pace.emplace(settings.source.fps.value_or(kDefaultFps));
  pace->Show(clock.Next());
  held = Flattened(instance.ReadOutput(), background);
}

void Player::Record(double time) {
  // Writes the previous frame as many times as the pace gives for this time, then holds the new
  // output.
  if (!recording || !WriteHeld(pace->Show(time))) return;
  held = Flattened(plugin->Instance().ReadOutput(), background);
}

bool Player::WriteHeld(int times) {
  std::string error;
  for (int written = 0; written < times; ++written)
    if (!recording->Write(held, &error)) {
      err << "zc-host play: " << error << std::endl;
      recording.reset();
      return false;
    }
  return true;
}

// The last frame drawn lasts until the time the next one would have had.
void Player::StopRecording() {
  // The held frame is written out to the next frame's time before the clip is finished. A failed
  // write has already dropped the writer.
  if (!recording || !WriteHeld(pace->End(clock.Next()))) return;
  std::string error;
  const std::unique_ptr<PendingFile> finished = recording->Finish(&error);
  // The file is kept only when Finish and Commit both succeed; otherwise the error is reported.
  if (finished && finished->Commit(&error))
    out << "recording: " << recordingPath << std::endl;
  else
    err << "zc-host play: " << error << std::endl;
  recording.reset();
}

}  // namespace

void Play(const PlaySettings& settings, std::ostream& out, std::ostream& err) {
  // A Player for this run only; anything it throws reaches the caller.
  Player(settings, out, err).Run();
}

}  // namespace zc::host
