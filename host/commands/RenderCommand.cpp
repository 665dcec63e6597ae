/*
 * Carries out the render command. It opens a session holding the input, size, pace, frame count,
 * plugin and resolved parameters, then creates one plugin instance at the output size. RunFrames
 * feeds that instance frame after frame. Each drawn frame goes to FrameOutputs, which writes it to
 * a frame folder, a video, a contact sheet or several, all under temporary names. Only Finish,
 * called after the last frame, commits them to their real names; a summary then goes to out.
 * RunRender wraps everything in Reported, which turns any exception into one error line and status
 * 1.
 */
#include <filesystem>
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
#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"
#include "host/media/LabelFont.h"
#include "host/media/OutputFiles.h"
#include "host/media/PendingFile.h"
#include "host/media/Progress.h"

namespace zc::host {

namespace {

// The index is zero-padded to four digits, so 7 gives "frame_0007.png", or "frame_0007.rgba" when
// raw. Index 10000 and above simply widens.
std::string FrameName(int index, bool raw) {
  std::ostringstream name;
  name << "frame_" << std::setw(4) << std::setfill('0') << index << (raw ? ".rgba" : ".png");
  return name.str();
}

// Everything rendered goes to the frame folder, the video, the sheet, or any of them, each under
// a temporary name until the last frame is in and every one of them is complete.
class FrameOutputs {
 public:
  // The background is made only when a video or sheet is written, since only Shown uses it. The
  // sheet's options take compare from the settings, and the sheet is laid out for this frame count
  // and output size.
  FrameOutputs(const RenderSettings& settings, const Size& size, double fps, int frames)
      : settings(settings), size(size) {
    std::string error;
    if (!settings.outDir.empty())
      folder = Checked(PendingFolder::Make(settings.outDir, &error), error);
    if (!settings.outClip.empty() || !settings.sheet.empty())
      background = MakeBackground(settings.background, size.width, size.height);
    if (!settings.sheet.empty()) {
      SheetOptions options = settings.sheetOptions;
      options.compare = settings.compare;
      sheet.emplace(SheetLayout::For(options, frames, size.width, size.height),
                    EvenlySpaced(frames, options.tiles));
    }
    if (!settings.outClip.empty()) {
      MakeParentFolder(settings.outClip);
      // In compare mode each video frame holds the input beside the output, so the width doubles:
      // 1280x720 becomes 2560x720.
      clip = Checked(ClipWriter::Open(settings.outClip, size.width * (settings.compare ? 2 : 1),
                                      size.height, fps, &error),
                     error);
    }
  }

  // The frame folder gets the plugin's output unchanged, alpha and all, as a PNG or raw RGBA. Only
  // the video and the sheet get the flattened Shown picture.
  void Write(int index, double time, const Image& input, const Image& output) {
    std::string error;
    if (folder) {
      const std::filesystem::path path = folder->Temporary() / FrameName(index, settings.raw);
      if (!(settings.raw ? WriteRaw(output, path, &error) : WritePng(output, path, &error)))
        throw std::runtime_error(error);
    }
    const bool onSheet = sheet && sheet->Wants(index);
    // Flattening is skipped for a frame that neither the video nor the sheet wants.
    if (!clip && !onSheet) return;
    const Image shown = Shown(input, output);
    if (clip && !clip->Write(shown, &error)) throw std::runtime_error(error);
    if (onSheet) sheet->Offer(index, time, shown);
  }

  // Completes what waits for the last frame, then gives every output its name.
  void Finish(const LabelFont* font, std::ostream& err) {
    // The video is finished and the sheet drawn before anything is named. A throw from either
    // leaves every output under its temporary name.
    std::string error;
    std::vector<PendingOutput*> complete;
    if (folder) complete.push_back(folder.get());
    if (clip) {
      finishedClip = Checked(clip->Finish(&error), error);
      complete.push_back(finishedClip.get());
    }
    if (sheet) {
      sheetFile = WriteSheet(settings, *sheet, *font, err);
      complete.push_back(sheetFile.get());
    }
    // A signal while ffmpeg finished still means the user wants none of it.
    StopIfInterrupted();
    CommitAll(complete);
  }

 private:
  // The frame as a file without alpha shows it: over the background, after its input if asked.
  Image Shown(const Image& input, const Image& output) const {
    // Flattened puts the output over the background, so a video or sheet without alpha shows what
    // the transparency meant.
    Image flat = Flattened(output, background);
    if (!settings.compare) return flat;
    // The input is resized to the output size so both halves match, with the input on the left and
    // the output on the right.
    return SideBySide(Flattened(Resized(input, size.width, size.height), background), flat);
  }

  // Held by reference, so the RenderSettings passed in must outlive this object.
  const RenderSettings& settings;
  Size size;
  // Stays empty unless a video or sheet is written.
  Image background;
  std::unique_ptr<PendingFolder> folder;
  std::optional<ContactSheet> sheet;
  std::unique_ptr<PendingFile> sheetFile;
  std::unique_ptr<ClipWriter> clip;
  std::unique_ptr<PendingFile> finishedClip;
};

// Frames are numbered from 0, so a 120-frame render reports "frame_0000.png to frame_0119.png"
// under the output folder.
void Report(const RenderSettings& settings, const Size& size, int frames,
            const std::vector<ParameterSetting>& parameters, std::ostream& out) {
  out << "rendered " << frames << (frames == 1 ? " frame" : " frames") << " of " << size.width
      << 'x' << size.height << " through " << settings.plugin << '\n';
  for (const ParameterSetting& parameter : parameters)
    out << "parameter " << parameter.name << " = " << parameter.shown << '\n';
  if (!settings.outDir.empty()) {
    out << "frames: "
        << (std::filesystem::path(settings.outDir) / FrameName(0, settings.raw)).string();
    if (frames > 1) out << " to " << FrameName(frames - 1, settings.raw);
    out << '\n';
  }
  if (!settings.outClip.empty()) out << "video: " << settings.outClip << '\n';
  if (!settings.sheet.empty()) out << "sheet: " << settings.sheet << '\n';
}

void Render(const RenderSettings& settings, std::ostream& out, std::ostream& err) {
  RenderSession session = OpenSession(settings, err);
  const Size size = session.size;
  const double fps = session.fps;
  const int frames = session.frames;
  const std::vector<ParameterSetting>& parameters = session.parameters;
  std::string error;
  // One instance renders every frame, its parameters set once before the first.
  const std::unique_ptr<PluginInstance> instance =
      Checked(PluginInstance::Create(*session.plugin, {size.width, size.height}, &error), error);
  SetParameters(*instance, parameters);

  FrameOutputs outputs(settings, size, fps, frames);
  // Counts frames written. After a refusal it equals the refused frame's index, because it only
  // grows after a successful draw.
  int done = 0;
  TransparencyNote note(settings, FollowsAlpha(session.parameterInfo, parameters), err);
  {
    Progress progress(frames, settings.progressBar, err);
    // The source reads from session.input by reference, and session lives until Render returns.
    const FrameSource source = MakeSource(size, session.input);
    // Holds the picture last fed, so the draw callback can pass it to Write beside the output in
    // compare mode.
    Image fed;
    const bool rendered = RunFrames(
        *instance,
        [&](double time) {
          // Checked before every frame, so Ctrl-C stops the render between frames.
          StopIfInterrupted();
          fed = source(time);
          note.Fed(fed);
          return fed;
        },
        FrameTimes(0.0, fps, frames),
        [&](const PluginInstance& drawn, double time) {
          outputs.Write(done++, time, fed, drawn.ReadOutput());
          progress.Advance();
          return true;
        },
        settings.bpm.value_or(0.0), settings.hostUnitsPerSecond);
    if (!rendered) throw std::runtime_error("the plugin refused frame " + std::to_string(done));
  }
  // The block above has closed, ending the progress display and the frame source before the
  // outputs are finished and named.
  outputs.Finish(session.font.get(), err);
  Report(settings, size, frames, parameters, out);
}

}  // namespace

int RunRender(const RenderSettings& settings, std::ostream& out, std::ostream& err) {
  return Reported(settings, err, [&] { Render(settings, out, err); });
}

}  // namespace zc::host
