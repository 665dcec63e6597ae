/*
 * These are the steps shared by the commands that render. OpenSession runs them in order: open the
 * input, note skipped pictures, size the frames and warn when they are huge, set the pace and
 * length, check the outputs against every input file, load the font, create a headless GL context,
 * load the plugin and resolve the --param values. SetParameters and TransparencyNote act once an
 * instance exists. WriteSheet draws the sheet to a pending file. Reported wraps a command's work
 * so that any exception becomes a single line on err.
 */
#include "host/commands/RenderSteps.h"

#include <filesystem>
#include <system_error>

#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"
#include "host/media/OutputFiles.h"

namespace zc::host {

namespace {

std::vector<ParameterSetting> ResolveParameters(const std::vector<ParameterInfo>& parameters,
                                                const RenderSettings& settings) {
  // One setting per --param, in the order typed. Repeats stay separate, so SetParameters applies
  // the later one last.
  std::vector<ParameterSetting> resolved;
  for (const std::string& assignment : settings.parameters)
    resolved.push_back(ResolveParameter(assignment, parameters));
  return resolved;
}

std::unique_ptr<LabelFont> LoadFont(const RenderSettings& settings) {
  // Only sheet labels use the font, so a render without a sheet never fails over a missing font.
  if (settings.sheet.empty()) return nullptr;
  const bool chosen = !settings.font.empty();
  std::string error;
  std::unique_ptr<LabelFont> font =
      LabelFont::Load(chosen ? std::filesystem::path(settings.font) : DefaultFontPath(), &error);
  if (!font)
    throw std::runtime_error(error + (chosen ? "" : std::string(" (") + kFontPackageHint + ")"));
  return font;
}

std::vector<Output> RenderOutputs(const RenderSettings& settings) {
  std::vector<Output> outputs;
  // The sheet is named by --sheet under render and by --out under any other command.
  const std::string sheetOption = settings.command == "render" ? "--sheet" : "--out";
  if (!settings.outDir.empty())
    outputs.push_back({"--out", settings.outDir, OutputKind::kFrameFolder});
  if (!settings.outClip.empty())
    outputs.push_back({"--out-clip", settings.outClip, OutputKind::kVideo});
  if (!settings.sheet.empty())
    outputs.push_back({sheetOption, settings.sheet, OutputKind::kPicture});
  return outputs;
}

// Pictures this large take many seconds to draw, read back or write: say so before the silence.
constexpr double kHugePixels = 40e6;

// The product is taken in double so that a large sheet cannot overflow int. 8000x5000 = 40e6
// counts as huge; 7680x4320, about 33.2e6, does not.
bool IsHuge(int width, int height) {
  return static_cast<double>(width) * height >= kHugePixels;
}

std::string Megapixels(int width, int height) {
  // Integer division truncates: 8000x5000 gives "40 million pixels", and 6500x6500 gives "42
  // million pixels".
  return std::to_string(static_cast<long long>(width) * height / 1000000) + " million pixels";
}

constexpr const char* kInterrupted = "interrupted; the unfinished outputs are removed";

std::string Note(const RenderSettings& settings) {
  return "zc-host " + settings.command + ": ";
}

}  // namespace

void SetParameters(PluginInstance& instance, const std::vector<ParameterSetting>& settings) {
  for (const ParameterSetting& setting : settings)
    if (!instance.SetParameter(setting.index, setting.value))
      throw std::runtime_error("the plugin refused " + setting.name + "=" + setting.shown);
}

bool FollowsAlpha(const std::vector<ParameterInfo>& parameters,
                  const std::vector<ParameterSetting>& settings) {
  // A parameter no setting names keeps its default. When several settings name the same one, the
  // last wins.
  return FollowsAlpha(parameters, [&](const ParameterInfo& parameter) {
    float value = parameter.defaultValue;
    for (const ParameterSetting& setting : settings)
      if (setting.index == parameter.index) value = setting.value;
    return value;
  });
}

void TransparencyNote::Fed(const Image& picture) {
  // Only the first picture fed is checked; first clears after any call, so the note appears at
  // most once.
  if (first && followsAlpha && IsOpaque(picture))
    err << Note(settings) << kNoTransparencyHint << std::endl;
  first = false;
}

std::unique_ptr<PendingFile> WriteSheet(const RenderSettings& settings, const ContactSheet& sheet,
                                        const LabelFont& font, std::ostream& err) {
  const SheetLayout& layout = sheet.Layout();
  // The warning is flushed before drawing starts, so it shows during the wait.
  if (IsHuge(layout.Width(), layout.Height()))
    err << Note(settings) << "drawing the " << layout.Width() << 'x' << layout.Height()
        << " sheet, " << Megapixels(layout.Width(), layout.Height()) << ": this takes a while"
        << std::endl;
  MakeParentFolder(settings.sheet);
  auto file = std::make_unique<PendingFile>(settings.sheet);
  std::string error;
  // The sheet is written under the temporary name and is given settings.sheet only when the caller
  // commits it with the other outputs.
  if (!WritePng(sheet.Draw(font), file->Temporary(), &error)) throw std::runtime_error(error);
  return file;
}

RenderSession OpenSession(const RenderSettings& settings, std::ostream& err) {
  RenderSession session;
  session.input = OpenInput(settings);
  if (!session.input.sequenceNote.empty())
    err << Note(settings) << session.input.sequenceNote << '\n';
  session.size = OutputSize(settings, session.input);
  const Size& size = session.size;
  if (IsHuge(size.width, size.height))
    err << Note(settings) << size.width << 'x' << size.height << " is "
        << Megapixels(size.width, size.height)
        << " a frame: each frame takes a while and gigabytes of memory (Ctrl-C stops)" << std::endl;
  session.fps = FramesPerSecond(settings, session.input);
  session.frames = FrameCount(settings, session.input, session.fps);
  // Outputs are checked against every input file before the font, GL context or plugin are loaded
  // and before anything is written.
  CheckOutputs(RenderOutputs(settings), InputFiles(settings, session.input));
  session.font = LoadFont(settings);
  std::string error;
  session.context = Checked(HeadlessContext::Create({}, &error), error);
  // The parameter list is read once here and reused to resolve settings and to check alpha use.
  session.plugin = Checked(PluginLibrary::Load(settings.plugin, &error), error);
  session.parameterInfo = session.plugin->Parameters();
  session.parameters = ResolveParameters(session.parameterInfo, settings);
  return session;
}

int Reported(const RenderSettings& settings, std::ostream& err, const std::function<void()>& work) {
  CatchInterrupts();
  EndSoonAfterInterrupt(Note(settings) + kInterrupted);
  try {
    work();
    return 0;
  } catch (const std::exception& fault) {
    // When a signal arrived, the exception came from stopping, so the interrupt line replaces its
    // message.
    err << Note(settings) << (InterruptSignal() ? kInterrupted : fault.what()) << '\n';
    return 1;
  }
}

}  // namespace zc::host
