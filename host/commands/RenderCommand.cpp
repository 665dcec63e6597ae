#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/Commands.h"
#include "host/commands/RenderSteps.h"
#include "host/core/HeadlessGL.h"
#include "host/core/ParameterValues.h"
#include "host/core/PluginInstance.h"
#include "host/core/PluginLibrary.h"
#include "host/media/Background.h"
#include "host/media/ClipPipes.h"
#include "host/media/ContactSheet.h"
#include "host/media/DemoFigure.h"
#include "host/media/ImageFiles.h"
#include "host/media/LabelFont.h"
#include "host/media/PictureSequence.h"
#include "host/media/Progress.h"

namespace zc::host {

namespace {

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr double kDefaultFps = 30.0;

}  // namespace

Image CheckedPicture(const std::filesystem::path& path) {
  std::string error;
  Image picture = ReadPicture(path, &error);
  if (picture.rgba.empty()) throw std::runtime_error(error);
  if (picture.width > kMaxSide || picture.height > kMaxSide)
    throw std::runtime_error(path.string() + " is larger than " + std::to_string(kMaxSide) +
                             " pixels on a side");
  return picture;
}

OpenedInput OpenInput(const RenderSettings& settings) {
  OpenedInput opened;
  std::string error;
  if (settings.input == Input::kPicture) {
    opened.picture = CheckedPicture(settings.inputPath);
  } else if (settings.input == Input::kSequence) {
    opened.sequence = FindSequence(settings.inputPath, &error);
    if (opened.sequence.empty()) throw std::runtime_error(error);
    if (settings.frames && *settings.frames < static_cast<int>(opened.sequence.size()))
      opened.sequence.resize(static_cast<std::size_t>(*settings.frames));
    opened.picture = CheckedPicture(opened.sequence.front());
  } else if (settings.input == Input::kClip) {
    opened.clip =
        Checked(ClipReader::Open(settings.inputPath, settings.frames.value_or(0), &error), error);
  }
  return opened;
}

double FramesPerSecond(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.fps) return *settings.fps;
  if (input.clip && input.clip->Info().framesPerSecond > 0.0)
    return input.clip->Info().framesPerSecond;
  return kDefaultFps;
}

Size OutputSize(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.size) return *settings.size;
  if (input.clip) return {input.clip->Info().width, input.clip->Info().height};
  if (!input.picture.rgba.empty()) return {input.picture.width, input.picture.height};
  return {kDefaultWidth, kDefaultHeight};
}

int FrameCount(const RenderSettings& settings, const OpenedInput& input) {
  if (input.clip) return input.clip->Info().frames;
  if (!input.sequence.empty()) return static_cast<int>(input.sequence.size());
  return settings.frames.value_or(settings.defaultFrames);
}

// The pictures fed to the plugin, one per frame in order.
FrameSource MakeSource(const Size& size, OpenedInput& input) {
  if (input.clip)
    return [&input](double) {
      Image frame;
      if (!input.clip->Read(&frame)) throw std::runtime_error("the clip ended early");
      return frame;
    };
  if (!input.sequence.empty())
    return [&input, next = std::size_t{0}](double) mutable {
      const std::size_t index = next++;
      return index == 0 ? input.picture : CheckedPicture(input.sequence[index]);
    };
  if (!input.picture.rgba.empty()) return [&input](double) { return input.picture; };
  return [size](double time) { return DemoFigure(size.width, size.height, time); };
}

std::vector<ParameterSetting> ResolveParameters(const PluginLibrary& plugin,
                                                const RenderSettings& settings) {
  const std::vector<ParameterInfo> parameters = plugin.Parameters();
  std::vector<ParameterSetting> resolved;
  for (const std::string& assignment : settings.parameters)
    resolved.push_back(ResolveParameter(assignment, parameters));
  return resolved;
}

void SetParameters(PluginInstance& instance, const std::vector<ParameterSetting>& settings) {
  for (const ParameterSetting& setting : settings)
    if (!instance.SetParameter(setting.index, setting.value))
      throw std::runtime_error("the plugin refused " + setting.name + "=" + setting.shown);
}

std::unique_ptr<LabelFont> LoadFont(const RenderSettings& settings) {
  if (settings.sheet.empty()) return nullptr;
  const bool chosen = !settings.font.empty();
  std::string error;
  std::unique_ptr<LabelFont> font =
      LabelFont::Load(chosen ? std::filesystem::path(settings.font) : DefaultFontPath(), &error);
  if (!font)
    throw std::runtime_error(error + (chosen ? "" : std::string(" (") + kFontPackageHint + ")"));
  return font;
}

void MakeParentFolder(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  std::error_code fault;
  if (!parent.empty() && !std::filesystem::create_directories(parent, fault) && fault)
    throw std::runtime_error("cannot make the folder " + parent.string() + ": " + fault.message());
}

RenderSession OpenSession(const RenderSettings& settings) {
  RenderSession session;
  session.input = OpenInput(settings);
  session.size = OutputSize(settings, session.input);
  session.fps = FramesPerSecond(settings, session.input);
  session.frames = FrameCount(settings, session.input);
  session.font = LoadFont(settings);
  std::string error;
  session.context = Checked(HeadlessContext::Create({}, &error), error);
  session.plugin = Checked(PluginLibrary::Load(settings.plugin, &error), error);
  session.parameters = ResolveParameters(*session.plugin, settings);
  return session;
}

namespace {

// Everything rendered goes to the frame folder, the video, the sheet, or any of them.
class FrameOutputs {
 public:
  FrameOutputs(const RenderSettings& settings, const Size& size, double fps, int frames)
      : settings(settings), size(size) {
    std::error_code fault;
    if (!settings.outDir.empty() && !std::filesystem::create_directories(settings.outDir, fault) &&
        fault)
      throw std::runtime_error("cannot make the folder " + settings.outDir + ": " +
                               fault.message());
    if (!settings.outClip.empty() || !settings.sheet.empty())
      background = MakeBackground(settings.background, size.width, size.height);
    if (!settings.sheet.empty()) {
      MakeParentFolder(settings.sheet);
      SheetOptions options = settings.sheetOptions;
      options.compare = settings.compare;
      sheet.emplace(SheetLayout::For(options, frames, size.width, size.height),
                    EvenlySpaced(frames, options.tiles));
    }
    if (!settings.outClip.empty()) {
      MakeParentFolder(settings.outClip);
      std::string error;
      clip = Checked(ClipWriter::Open(settings.outClip, size.width * (settings.compare ? 2 : 1),
                                      size.height, fps, &error),
                     error);
    }
  }

  void Write(int index, double time, const Image& input, const Image& output) {
    std::string error;
    if (!settings.outDir.empty() && !(settings.raw ? WriteRaw(output, FramePath(index), &error)
                                                   : WritePng(output, FramePath(index), &error)))
      throw std::runtime_error(error);
    const bool onSheet = sheet && sheet->Wants(index);
    if (!clip && !onSheet) return;
    const Image shown = Shown(input, output);
    if (clip && !clip->Write(shown))
      throw std::runtime_error("ffmpeg stopped taking frames for " + settings.outClip);
    if (onSheet) sheet->Offer(index, time, shown);
  }

  void Finish(const LabelFont* font) {
    std::string error;
    if (clip && !clip->Finish(&error)) throw std::runtime_error(error);
    if (sheet && !WritePng(sheet->Draw(*font), settings.sheet, &error))
      throw std::runtime_error(error);
  }

  std::filesystem::path FramePath(int index) const {
    std::ostringstream name;
    name << "frame_" << std::setw(4) << std::setfill('0') << index
         << (settings.raw ? ".rgba" : ".png");
    return std::filesystem::path(settings.outDir) / name.str();
  }

 private:
  // The frame as a file without alpha shows it: over the background, after its input if asked.
  Image Shown(const Image& input, const Image& output) const {
    Image flat = Flattened(output, background);
    if (!settings.compare) return flat;
    return SideBySide(Flattened(Resized(input, size.width, size.height), background), flat);
  }

  const RenderSettings& settings;
  Size size;
  Image background;
  std::optional<ContactSheet> sheet;
  std::unique_ptr<ClipWriter> clip;
};

void Report(const RenderSettings& settings, const Size& size, int frames,
            const std::vector<ParameterSetting>& parameters, const FrameOutputs& outputs,
            std::ostream& out) {
  out << "rendered " << frames << (frames == 1 ? " frame" : " frames") << " of " << size.width
      << 'x' << size.height << " through " << settings.plugin << '\n';
  for (const ParameterSetting& parameter : parameters)
    out << "parameter " << parameter.name << " = " << parameter.shown << '\n';
  if (!settings.outDir.empty()) {
    out << "frames: " << outputs.FramePath(0).string();
    if (frames > 1) out << " to " << outputs.FramePath(frames - 1).filename().string();
    out << '\n';
  }
  if (!settings.outClip.empty()) out << "video: " << settings.outClip << '\n';
  if (!settings.sheet.empty()) out << "sheet: " << settings.sheet << '\n';
}

void Render(const RenderSettings& settings, std::ostream& out, std::ostream& err) {
  RenderSession session = OpenSession(settings);
  const Size size = session.size;
  const double fps = session.fps;
  const int frames = session.frames;
  const std::vector<ParameterSetting>& parameters = session.parameters;
  std::string error;
  const std::unique_ptr<PluginInstance> instance =
      Checked(PluginInstance::Create(*session.plugin, {size.width, size.height}, &error), error);
  SetParameters(*instance, parameters);

  FrameOutputs outputs(settings, size, fps, frames);
  int done = 0;
  {
    Progress progress(frames, settings.progress, err);
    const FrameSource source = MakeSource(size, session.input);
    Image fed;
    const bool rendered = RunFrames(
        *instance, [&](double time) { return fed = source(time); }, FrameTimes(0.0, fps, frames),
        [&](const PluginInstance& drawn, double time) {
          outputs.Write(done++, time, fed, drawn.ReadOutput());
          progress.Advance();
          return true;
        },
        settings.bpm.value_or(0.0));
    if (!rendered) throw std::runtime_error("the plugin refused frame " + std::to_string(done));
  }
  outputs.Finish(session.font.get());
  Report(settings, size, frames, parameters, outputs, out);
}

}  // namespace

int Reported(const RenderSettings& settings, std::ostream& err, const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const std::exception& fault) {
    err << "zc-host " << settings.command << ": " << fault.what() << '\n';
    return 1;
  }
}

int RunRender(const RenderSettings& settings, std::ostream& out, std::ostream& err) {
  return Reported(settings, err, [&] { Render(settings, out, err); });
}

}  // namespace zc::host
