/*
 * Turns the render command's arguments into settings, opens the demo figure, a picture or a clip,
 * and settles the output size, frame rate and frame count from the options first and the input
 * second. It then makes a headless GL context, loads the plugin, checks and sets its parameters,
 * and runs every frame through it into a folder of PNG or raw files, an encoded clip, or both.
 * Mistakes on the command line throw UsageError and end with status 2; any other failure throws a
 * runtime_error and ends with status 1.
 */
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/ClipPipes.h"
#include "host/Commands.h"
#include "host/DemoFigure.h"
#include "host/HeadlessGL.h"
#include "host/ImageFiles.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"

namespace zc::host {

namespace {

// Larger than any texture a GL 4.1 implementation must support, and far beyond any video.
constexpr int kMaxSide = 16384;
// The size and rate used when neither an option nor the input gives one: a picture or the demo
// gets 30 frames a second unless --fps is given.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr double kDefaultFps = 30.0;

// A mistake on the command line, as opposed to a failure while rendering.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Size {
  int width = 0;
  int height = 0;
};

enum class Input { kDemo, kPicture, kClip };

// Optional fields stay empty when their option is absent, so OutputSize, FramesPerSecond and
// Render can fall back to the input's own values. Parameters keep their command-line order,
// duplicates included, and are set in that order, so a later "Hue=…" is set after an earlier one.
struct RenderSettings {
  Input input = Input::kDemo;
  std::string inputPath;
  std::optional<int> frames;
  std::optional<double> fps;
  std::optional<Size> size;
  std::vector<std::pair<std::string, float>> parameters;
  std::string outDir;
  bool raw = false;
  std::string outClip;
  std::string plugin;
};

// from_chars must consume the whole text: "12x" stops early and gives nullopt, as do an empty
// text, leading spaces or a '+', and a value out of the type's range.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  if (fault != std::errc() || stop != end) return std::nullopt;
  return value;
}

// "0" and "-3" parse as integers but are refused here.
int ParseFrames(const std::string& text) {
  const std::optional<int> frames = ParseNumber<int>(text);
  if (!frames || *frames < 1) throw UsageError("--frames needs a whole number from 1, not " + text);
  return *frames;
}

double ParseFps(const std::string& text) {
  const std::optional<double> fps = ParseNumber<double>(text);
  // from_chars for double reads "inf" and "nan", so the finiteness check keeps them out.
  if (!fps || !std::isfinite(*fps) || *fps <= 0.0)
    throw UsageError("--fps needs a number above 0, not " + text);
  return *fps;
}

// An absent value (a failed parse) counts as no side, so ParseSize needs only this one check.
bool IsSide(const std::optional<int>& side) {
  return side && *side >= 1 && *side <= kMaxSide;
}

// Splits at the first 'x': "1920x1080" gives 1920 by 1080, while "1920x1080x2" leaves "1080x2" for
// the height, which fails, and "x720" leaves an empty width, which fails too.
Size ParseSize(const std::string& text) {
  const std::size_t x = text.find('x');
  const std::optional<int> width =
      x == std::string::npos ? std::nullopt : ParseNumber<int>(std::string_view(text).substr(0, x));
  const std::optional<int> height = x == std::string::npos
                                        ? std::nullopt
                                        : ParseNumber<int>(std::string_view(text).substr(x + 1));
  if (!IsSide(width) || !IsSide(height))
    throw UsageError("--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide) + ", not " +
                     text);
  return {*width, *height};
}

// Splits at the first '=': "Hue=0.5" gives {"Hue", 0.5}. "=0.5" is refused by equals == 0, and
// "A=1=2" leaves "1=2" for the value, which fails to parse.
std::pair<std::string, float> ParseParameter(const std::string& text) {
  const std::size_t equals = text.find('=');
  const std::optional<float> value =
      equals == std::string::npos ? std::nullopt
                                  : ParseNumber<float>(std::string_view(text).substr(equals + 1));
  if (equals == 0 || !value || !std::isfinite(*value))
    throw UsageError("--param needs Name=number, not " + text);
  return {text.substr(0, equals), *value};
}

// Walks the arguments once, front to back. It holds a reference, so the vector must outlive the
// reader; Next does no bounds check, so callers test Done or use ValueOf.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments(arguments) {}
  bool Done() const { return next == arguments.size(); }
  const std::string& Next() { return arguments[next++]; }
  // The value that follows an option.
  const std::string& ValueOf(const std::string& option) {
    if (Done()) throw UsageError(option + " needs a value");
    return Next();
  }

 private:
  const std::vector<std::string>& arguments;
  std::size_t next = 0;
};

// Any second input option is refused, the same one too: "--demo --demo" fails.
void SetInput(RenderSettings* settings, bool* inputGiven, Input input, std::string path) {
  if (*inputGiven) throw UsageError("give one input: --demo, --input or --clip");
  *inputGiven = true;
  settings->input = input;
  settings->inputPath = std::move(path);
}

// Options come in any order and the one argument that is no option is the plugin. The checks after
// the loop need the whole line, so they run only once it is read.
RenderSettings ParseArguments(const std::vector<std::string>& arguments) {
  RenderSettings settings;
  bool inputGiven = false;
  ArgumentReader reader(arguments);
  while (!reader.Done()) {
    const std::string& argument = reader.Next();
    if (argument == "--demo") {
      SetInput(&settings, &inputGiven, Input::kDemo, {});
    } else if (argument == "--input") {
      SetInput(&settings, &inputGiven, Input::kPicture, reader.ValueOf(argument));
    } else if (argument == "--clip") {
      SetInput(&settings, &inputGiven, Input::kClip, reader.ValueOf(argument));
    } else if (argument == "--frames") {
      settings.frames = ParseFrames(reader.ValueOf(argument));
    } else if (argument == "--fps") {
      settings.fps = ParseFps(reader.ValueOf(argument));
    } else if (argument == "--size") {
      settings.size = ParseSize(reader.ValueOf(argument));
    } else if (argument == "--param") {
      settings.parameters.push_back(ParseParameter(reader.ValueOf(argument)));
    } else if (argument == "--out") {
      settings.outDir = reader.ValueOf(argument);
    } else if (argument == "--raw") {
      settings.raw = true;
    } else if (argument == "--out-clip") {
      settings.outClip = reader.ValueOf(argument);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option " + argument);
    } else if (!settings.plugin.empty()) {
      throw UsageError("one plugin only: " + settings.plugin + " and " + argument);
    } else {
      settings.plugin = argument;
    }
  }
  if (settings.plugin.empty()) throw UsageError("no plugin given");
  if (settings.outDir.empty() && settings.outClip.empty())
    throw UsageError("nothing to write: give --out DIR or --out-clip FILE");
  if (settings.raw && settings.outDir.empty()) throw UsageError("--raw needs --out DIR");
  return settings;
}

// The input as it was opened: its own size and pace where it has them.
struct OpenedInput {
  // An empty rgba means no picture and a null clip means no clip; both are empty for the demo
  // figure.
  Image picture;
  std::unique_ptr<ClipReader> clip;
};

OpenedInput OpenInput(const RenderSettings& settings) {
  OpenedInput opened;
  std::string error;
  if (settings.input == Input::kPicture) {
    opened.picture = ReadPicture(settings.inputPath, &error);
    // An empty picture is taken as the read's failure, reported with the error text ReadPicture
    // left.
    if (opened.picture.rgba.empty()) throw std::runtime_error(error);
    if (opened.picture.width > kMaxSide || opened.picture.height > kMaxSide)
      throw std::runtime_error(settings.inputPath + " is larger than " + std::to_string(kMaxSide) +
                               " pixels on a side");
  } else if (settings.input == Input::kClip) {
    // The frame limit is passed to the reader, 0 when --frames was not given.
    opened.clip = ClipReader::Open(settings.inputPath, settings.frames.value_or(0), &error);
    if (!opened.clip) throw std::runtime_error(error);
  }
  return opened;
}

// The rate comes from --fps, then the clip's own rate when it is positive, then 30.
double FramesPerSecond(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.fps) return *settings.fps;
  if (input.clip && input.clip->Info().framesPerSecond > 0.0)
    return input.clip->Info().framesPerSecond;
  return kDefaultFps;
}

// The size comes from --size, then the clip, then the picture, then 1280x720.
Size OutputSize(const RenderSettings& settings, const OpenedInput& input) {
  if (settings.size) return *settings.size;
  if (input.clip) return {input.clip->Info().width, input.clip->Info().height};
  if (!input.picture.rgba.empty()) return {input.picture.width, input.picture.height};
  return {kDefaultWidth, kDefaultHeight};
}

// The clip and picture sources capture input by reference, so input must outlive the rendering;
// Render keeps it on its stack until RunFrames returns. The clip source ignores the time and reads
// the next frame on each call, throwing once the clip runs out. The picture source returns its
// picture by value on each call.
FrameSource MakeSource(const Size& size, OpenedInput& input) {
  if (input.clip)
    return [&input](double) {
      Image frame;
      if (!input.clip->Read(&frame)) throw std::runtime_error("the clip ended early");
      return frame;
    };
  if (!input.picture.rgba.empty()) return [&input](double) { return input.picture; };
  return [size](double time) { return DemoFigure(size.width, size.height, time); };
}

// Everything rendered goes to the frame folder, the clip, or both.
class FrameOutputs {
 public:
  // create_directories reports no error for a folder that already exists, so only a real failure
  // throws. The clip writer is opened here, before any frame, so a bad clip path fails before
  // rendering starts.
  FrameOutputs(const RenderSettings& settings, const Size& size, double fps)
      : folder(settings.outDir), raw(settings.raw), clipPath(settings.outClip) {
    std::error_code fault;
    if (!folder.empty() && !std::filesystem::create_directories(folder, fault) && fault)
      throw std::runtime_error("cannot make the folder " + settings.outDir + ": " +
                               fault.message());
    std::string error;
    if (!settings.outClip.empty() &&
        !(clip = ClipWriter::Open(settings.outClip, size.width, size.height, fps, &error)))
      throw std::runtime_error(error);
  }

  // The file index is the count written so far, so the first frame is frame_0000. When the file
  // write throws, this frame never reaches the clip and the count does not advance.
  void Write(const Image& frame) {
    std::string error;
    if (!folder.empty() && !(raw ? WriteRaw(frame, FramePath(written), &error)
                                 : WritePng(frame, FramePath(written), &error)))
      throw std::runtime_error(error);
    if (clip && !clip->Write(frame))
      throw std::runtime_error("ffmpeg stopped taking frames for " + clipPath);
    ++written;
  }

  // Runs once, after the last Write, and throws with the writer's error text if it fails.
  void Finish() {
    std::string error;
    if (clip && !clip->Finish(&error)) throw std::runtime_error(error);
  }

  int Written() const { return written; }

  // setw(4) is a minimum width: index 7 gives frame_0007.png, 12345 gives frame_12345.png.
  std::filesystem::path FramePath(int index) const {
    std::ostringstream name;
    name << "frame_" << std::setw(4) << std::setfill('0') << index << (raw ? ".rgba" : ".png");
    return folder / name.str();
  }

 private:
  std::filesystem::path folder;
  bool raw;
  std::string clipPath;
  std::unique_ptr<ClipWriter> clip;
  int written = 0;
};

// Checks every name against the loaded library before an instance exists, so a misspelt name fails
// with a clear message before any rendering.
void CheckParameterNames(const PluginLibrary& plugin, const RenderSettings& settings) {
  for (const auto& [name, value] : settings.parameters)
    if (!plugin.ParameterIndex(name))
      throw std::runtime_error("the plugin has no parameter named '" + name +
                               "' (zc-host info lists them)");
}

void SetParameters(PluginInstance& instance, const RenderSettings& settings) {
  for (const auto& [name, value] : settings.parameters)
    if (!instance.SetParameter(name, value))
      throw std::runtime_error("the plugin refused " + name + "=" + std::to_string(value));
}

// Made is a pointer the factory returned; null throws with the error text the factory left in
// error.
template <typename Made>
Made Checked(Made made, const std::string& error) {
  if (!made) throw std::runtime_error(error);
  return made;
}

// With 120 frames in a folder it prints the full path of frame_0000.png, then "to frame_0119.png",
// the last as a file name only.
void Report(const RenderSettings& settings, const Size& size, const FrameOutputs& outputs,
            std::ostream& out) {
  out << "rendered " << outputs.Written() << (outputs.Written() == 1 ? " frame" : " frames")
      << " of " << size.width << 'x' << size.height << " through " << settings.plugin << '\n';
  if (!settings.outDir.empty()) {
    out << "frames: " << outputs.FramePath(0).string();
    if (outputs.Written() > 1)
      out << " to " << outputs.FramePath(outputs.Written() - 1).filename().string();
    out << '\n';
  }
  if (!settings.outClip.empty()) out << "clip: " << settings.outClip << '\n';
}

// The order is fixed: the input is opened first so that its size and rate are known, the context
// is created before the library loads, names are checked before the instance is made, and the
// outputs open only after the instance accepts its parameters.
void Render(const RenderSettings& settings, std::ostream& out) {
  OpenedInput input = OpenInput(settings);
  const Size size = OutputSize(settings, input);
  const double fps = FramesPerSecond(settings, input);
  // A clip gives its own frame count, which Open already limited with --frames; otherwise
  // --frames, or one frame.
  const int frames = input.clip ? input.clip->Info().frames : settings.frames.value_or(1);

  std::string error;
  const std::unique_ptr<HeadlessContext> context =
      Checked(HeadlessContext::Create({}, &error), error);
  const std::unique_ptr<PluginLibrary> plugin =
      Checked(PluginLibrary::Load(settings.plugin, &error), error);
  CheckParameterNames(*plugin, settings);
  const std::unique_ptr<PluginInstance> instance =
      Checked(PluginInstance::Create(*plugin, {size.width, size.height}, &error), error);
  SetParameters(*instance, settings);

  FrameOutputs outputs(settings, size, fps);
  // Each drawn output is written as it comes; an exception from Write or from the source leaves
  // Render directly.
  const bool rendered = RunFrames(*instance, MakeSource(size, input), FrameTimes(0.0, fps, frames),
                                  [&outputs](const PluginInstance& drawn, double) {
                                    outputs.Write(drawn.ReadOutput());
                                    return true;
                                  });
  // Written counts the frames already stored, so it is also the index of the frame the plugin
  // refused.
  if (!rendered)
    throw std::runtime_error("the plugin refused frame " + std::to_string(outputs.Written()));
  outputs.Finish();
  Report(settings, size, outputs, out);
}

}  // namespace

// UsageError derives from runtime_error, so it has to be caught first to keep status 2 for
// command-line mistakes.
int RunRender(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  try {
    Render(ParseArguments(arguments), out);
    return 0;
  } catch (const UsageError& fault) {
    err << "zc-host render: " << fault.what() << " (zc-host --help shows the options)\n";
    return 2;
  } catch (const std::exception& fault) {
    err << "zc-host render: " << fault.what() << '\n';
    return 1;
  }
}

}  // namespace zc::host
