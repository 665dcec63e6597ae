#include "host/play/Play.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/core/LibraryFile.h"
#include "host/core/ParameterValues.h"
#include "host/media/Background.h"
#include "host/media/ClipPipes.h"
#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"
#include "host/media/OutputFiles.h"
#include "host/media/PendingFile.h"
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
// The frame rate shown is the mean over about this long.
constexpr double kRateSeconds = 0.5;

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

// The plugin's own name, or else its file's; "##" keeps ImGui's window the same across reloads.
std::string PanelTitle(const std::string& path, const std::optional<PluginInfo>& info) {
  const std::string name =
      info && !info->name.empty() ? info->name : std::filesystem::path(path).filename().string();
  return name + "###panel";
}

class Player {
 public:
  Player(const PlaySettings& settings, std::ostream& out, std::ostream& err);
  void Run();

 private:
  void TakeKeys();
  void FollowWindowSize();
  void ReloadIfRebuilt();
  void ApplyScript(double time);
  void DrawPluginFrame(double time);
  void Snapshot(const std::string& path);
  void ToggleRecording();
  void StopRecording();
  void Measure(double seconds);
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
  HostClock clock;
  ScriptPlayer script{{}};
  std::optional<FileWatch> watch;
  ControlPanel panel;
  PanelReadings readings;
  double bpm;
  double barStart = 0.0;
  int frames = 0;
  std::unique_ptr<ClipWriter> recording;
  std::string recordingPath;
  double rateStart = 0.0;
  int rateFrames = 0;
};

Player::Player(const PlaySettings& settings, std::ostream& out, std::ostream& err)
    : settings(settings),
      out(out),
      err(err),
      clock(settings.source.fps ? 1.0 / *settings.source.fps : 0.0),
      bpm(settings.source.bpm.value_or(0.0)) {
  // A file that cannot be loaded is refused before any window opens.
  if (const std::string problem = LibraryFileProblem(settings.source.plugin); !problem.empty())
    throw std::runtime_error(problem);
  if (!settings.snapshotAt.second.empty())
    CheckOutputs({{"--snapshot-at", settings.snapshotAt.second, OutputKind::kPicture}},
                 {settings.source.inputPath, settings.camera, settings.source.background,
                  settings.source.plugin, settings.script});
  const Size asked = settings.source.size.value_or(Size{kDefaultWidth, kDefaultHeight});
  source = PlaySource::Open(InputOf(settings),
                            settings.camera.empty() ? settings.source.inputPath : settings.camera,
                            settings.source.fps.value_or(kDefaultFps), asked.width, asked.height);
  const auto natural = source->NaturalSize();
  const Size size =
      settings.source.size || !natural ? asked : Size{natural->first, natural->second};

  std::string error;
  window =
      PlayWindow::Open("zc-host play: " + settings.source.plugin, size.width, size.height, &error);
  if (!window) throw std::runtime_error(error);
  const auto [width, height] = window->FramebufferSize();
  plugin = LivePlugin::Load(settings.source.plugin, width, height, &error);
  if (!plugin) throw std::runtime_error(error);
  title = PanelTitle(settings.source.plugin, plugin->Info());
  for (const std::string& assignment : settings.source.parameters) {
    const ParameterSetting setting = ResolveParameter(assignment, plugin->Parameters());
    if (!plugin->Instance().SetParameter(setting.index, setting.value))
      throw std::runtime_error("the plugin refused " + setting.name + "=" + setting.shown);
    out << "parameter " << setting.name << " = " << setting.shown << '\n';
  }
  if (!settings.script.empty())
    script = ScriptPlayer(ReadScript(settings.script, plugin->Parameters()));
  if (settings.watch) watch.emplace(settings.source.plugin, kSettleSeconds);
  MakeBackground();
  out << "playing " << settings.source.plugin << " at " << width << 'x' << height << std::endl;
}

void Player::MakeBackground() {
  const PluginInstance& instance = plugin->Instance();
  background =
      zc::host::MakeBackground(settings.source.background, instance.Width(), instance.Height());
  backgroundTexture.Upload(background.width, background.height, background.rgba.data());
}

void Player::Run() {
  double last = PlayWindow::Seconds();
  rateStart = last;
  double firstShown = last;
  while (!window->ShouldClose() && InterruptSignal() == 0) {
    window->BeginFrame();
    TakeKeys();
    FollowWindowSize();
    ReloadIfRebuilt();
    const double now = PlayWindow::Seconds();
    const double time = clock.Advance(frames == 0 ? 0.0 : now - last);
    last = now;
    ApplyScript(time);
    DrawPluginFrame(time);
    const PluginInstance& instance = plugin->Instance();
    source->Prepare(clock.Next(), instance.Width(), instance.Height());
    ++frames;
    if (frames == settings.snapshotAt.first) Snapshot(settings.snapshotAt.second);
    Measure(now);
    readings.time = time;
    readings.paused = clock.Paused();
    panel.Draw(title, *plugin, readings, &bpm, &barStart);
    window->ShowPicture(backgroundTexture.Id(), instance.OutputTexture(), instance.Width(),
                        instance.Height());
    window->EndFrame();
    if (frames == 1) firstShown = PlayWindow::Seconds();
    if (settings.quitAfter && frames >= *settings.quitAfter) window->Close();
  }
  // An interrupted recording is unfinished: its partial file goes with it.
  if (InterruptSignal() != 0) recording.reset();
  StopRecording();
  // The first frame carries the plugin's start-up work; the rate is that of the frames after it.
  if (frames > 1)
    out << "shown " << frames << " frames, " << (frames - 1) / (PlayWindow::Seconds() - firstShown)
        << " frames per second" << std::endl;
}

void Player::TakeKeys() {
  for (int key : window->TakePressedKeys()) {
    if (key == GLFW_KEY_SPACE) clock.TogglePause();
    if (key == GLFW_KEY_S) Snapshot(NewFileName("snapshot", ".png"));
    if (key == GLFW_KEY_R) ToggleRecording();
    if (key == GLFW_KEY_F) window->ToggleFullscreen();
    if (key == GLFW_KEY_H) panel.ToggleVisible();
    if (key == GLFW_KEY_ESCAPE || key == GLFW_KEY_Q) window->Close();
  }
}

// The output follows the window, as a host's output does: the plugin gets the new viewport.
void Player::FollowWindowSize() {
  const auto [width, height] = window->FramebufferSize();
  PluginInstance& instance = plugin->Instance();
  if (width <= 0 || height <= 0 || (width == instance.Width() && height == instance.Height()))
    return;
  if (!instance.Resize(width, height))
    throw std::runtime_error("the plugin refused the viewport " + std::to_string(width) + 'x' +
                             std::to_string(height));
  if (recording) {
    err << "zc-host play: the output changed size, so the recording ends\n";
    StopRecording();
  }
  MakeBackground();
  out << "output " << width << 'x' << height << std::endl;
}

void Player::ReloadIfRebuilt() {
  if (!watch || !watch->Settled(PlayWindow::Seconds())) return;
  std::string error;
  if (plugin->Reload(&error))
    out << "reloaded " << settings.source.plugin << std::endl;
  else
    err << "zc-host play: kept the plugin running, the rebuilt one failed: " << error << std::endl;
}

void Player::ApplyScript(double time) {
  for (const ScriptChange& change : script.Due(time)) {
    try {
      const ParameterSetting setting = ResolveParameter(change.assignment, plugin->Parameters());
      if (!plugin->Instance().SetParameter(setting.index, setting.value))
        throw std::runtime_error("the plugin refused " + change.assignment);
      out << "at " << change.time << " s: " << setting.name << " = " << setting.shown << std::endl;
    } catch (const std::runtime_error& refused) {
      err << "zc-host play: script: " << refused.what() << std::endl;
    }
  }
}

void Player::DrawPluginFrame(double time) {
  PluginInstance& instance = plugin->Instance();
  const bool beat =
      bpm <= 0.0 || instance.SetBeat(static_cast<float>(bpm), BarPhase(time - barStart, bpm));
  if (!beat || !instance.SetTime(time) ||
      !instance.Process(source->At(time, instance.Width(), instance.Height())))
    throw std::runtime_error("the plugin refused frame " + std::to_string(frames + 1));
  if (recording && !recording->Write(Flattened(instance.ReadOutput(), background))) {
    err << "zc-host play: ffmpeg stopped taking frames for " << recordingPath << '\n';
    recording.reset();
  }
}

void Player::Snapshot(const std::string& path) {
  std::string error;
  if (WritePng(plugin->Instance().ReadOutput(), path, &error))
    out << "snapshot: " << path << std::endl;
  else
    err << "zc-host play: " << error << std::endl;
}

void Player::ToggleRecording() {
  if (recording) return StopRecording();
  const PluginInstance& instance = plugin->Instance();
  std::string error;
  recordingPath = NewFileName("recording", ".mp4");
  recording = ClipWriter::Open(recordingPath, instance.Width(), instance.Height(),
                               settings.source.fps.value_or(kDefaultFps), &error);
  if (recording)
    out << "recording to " << recordingPath << " (R stops)" << std::endl;
  else
    err << "zc-host play: cannot record: " << error << std::endl;
}

void Player::StopRecording() {
  if (!recording) return;
  std::string error;
  const std::unique_ptr<PendingFile> finished = recording->Finish(&error);
  if (finished && finished->Commit(&error))
    out << "recording: " << recordingPath << std::endl;
  else
    err << "zc-host play: " << error << std::endl;
  recording.reset();
}

void Player::Measure(double seconds) {
  ++rateFrames;
  const double span = seconds - rateStart;
  if (span < kRateSeconds) return;
  readings.framesPerSecond = rateFrames / span;
  readings.frameMilliseconds = 1000.0 * span / rateFrames;
  rateStart = seconds;
  rateFrames = 0;
}

}  // namespace

void Play(const PlaySettings& settings, std::ostream& out, std::ostream& err) {
  Player(settings, out, err).Run();
}

}  // namespace zc::host
