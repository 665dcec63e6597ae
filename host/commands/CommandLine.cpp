// The command line of zc-host, parsed by CLI11.
#include <CLI.hpp>
#include <charconv>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands/Commands.h"
#include "host/media/Background.h"
#include "host/media/OutputFiles.h"

namespace zc::host {

namespace {

// Shown as the footer of "zc-host render --help".
constexpr const char* kRenderExamples = R"(
examples:
  zc-host render --frames 120 --out-clip demo.mp4 Zem_Corva.so
  zc-host render --frames 120 --out-clip demo.mp4 --sheet demo-sheet.png --compare Zem_Corva.so
  zc-host render --clip dance.mov --param Material=Corvas --param "Render Scale=50%" \
                 --out-clip dance-arcs.mp4 Zem_Corva.so
  zc-host render --sequence shots/take_%04d.png --bpm 128 --out frames Zem_Corva.so)";

constexpr const char* kSheetExamples = R"(
examples:
  zc-host sheet --frames 120 --out demo-sheet.png Zem_Corva.so
  zc-host sheet --clip dance.mov --tiles 16 --compare --out dance-sheet.png Zem_Corva.so)";

constexpr const char* kSweepExamples = R"(
examples:
  zc-host sweep --sweep Hue --out hue.png Zem_Corva.so
  zc-host sweep --sweep Material --frames 30 --param Debris=1 --out materials.png Zem_Corva.so
  zc-host sweep --sweep Reach --values 0,0.5,1 --sweep Thickness --values 0.1,0.9 \
                --out reach-thickness.png Zem_Corva.so)";

// Sweeps show the last frame: a second of history by default, enough for motion and debris.
constexpr int kSweepFrames = 30;

// A mistake on the command line found after CLI11 has parsed it.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts only a whole integer from 1 to kMaxSide: "0", "-5" and "12a" give nullopt.
std::optional<int> Side(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  if (fault != std::errc() || stop != end || value < 1 || value > kMaxSide) return std::nullopt;
  return value;
}

// Splits at the first 'x', like "1280x720"; a text with no 'x' is refused before either side is
// parsed.
std::optional<Size> ParseSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const std::optional<int> width = Side(std::string_view(text).substr(0, x));
  const std::optional<int> height = Side(std::string_view(text).substr(x + 1));
  if (!width || !height) return std::nullopt;
  return Size{*width, *height};
}

// A CLI11 validator returns an empty string to accept the text and a message to refuse it; "WxH"
// is the type name shown in help.
const CLI::Validator kSizeCheck(
    [](std::string& text) {
      return ParseSize(text)
                 ? std::string()
                 : "needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide) + ", not " + text;
    },
    "WxH");

// Refuses a missing '=', an empty name or an empty value. The value itself is not parsed here, so
// "Render Scale=50%" passes.
const CLI::Validator kAssignmentCheck(
    [](std::string& text) {
      const std::size_t equals = text.find('=');
      return equals == std::string::npos || equals == 0 || equals + 1 == text.size()
                 ? "needs Name=value, not " + text
                 : std::string();
    },
    "NAME=VALUE");

// A word that is no colour is refused here; a picture file is read, and refused, later.
const CLI::Validator kBackgroundCheck(
    [](std::string& text) {
      // A text starting with '#' that is no colour is refused here rather than looked for as a
      // file.
      const bool valid = text == "checker" || SolidColour(text, 1, 1) ||
                         (text[0] != '#' && NamesPictureFile(text));
      return valid || text.empty() ? std::string()
                                   : "needs checker, #RRGGBB, a picture file or a colour name (" +
                                         ColourNames() + "), not " + text;
    },
    "BACKGROUND");

// CLI11's range check, its bounds written as people write them: "0.001 to 1000", not
// "0.001000 to 1000.000000".
CLI::Validator RateCheck(double min, double max) {
  // The default stream format prints 0.001 and 1000 as written, without trailing zeros.
  std::ostringstream range;
  range << min << " to " << max;
  return CLI::Validator(
      [min, max, range = range.str()](std::string& text) {
        double value = 0.0;
        // A text that is no number fails the cast and gets the same message as one that is out of
        // range.
        const bool inRange = CLI::detail::lexical_cast(text, value) && value >= min && value <= max;
        return inRange ? std::string() : "needs a number from " + range + ", not " + text;
      },
      "NUMBER");
}

// OutputNameProblem's text is the validator's answer, so an empty problem accepts the name.
CLI::Validator OutputNameCheck(OutputKind kind) {
  return CLI::Validator([kind](std::string& text) { return OutputNameProblem(text, kind); },
                        "FILE");
}

// What render, sheet and sweep share: the input, its timing and the effect's settings.
void AddInputOptions(CLI::App* command, RenderSettings* settings) {
  // All four input options write the same two fields. The excludes below cover every pair: demo
  // against the other three, picture against sequence and clip, sequence against clip. Naming two
  // inputs is therefore a parse error.
  auto* demo = command->add_flag_callback(
      "--demo", [settings] { settings->input = Input::kDemo; },
      "the built-in demo figure as input: a keyed figure dancing on the spot (the default)");
  auto* picture = command->add_option_function<std::string>(
      "--input",
      [settings](const std::string& path) {
        settings->input = Input::kPicture;
        settings->inputPath = path;
      },
      "a still picture as input, any size (PNG, JPEG, BMP, TGA, GIF)");
  auto* sequence = command->add_option_function<std::string>(
      "--sequence",
      [settings](const std::string& path) {
        settings->input = Input::kSequence;
        settings->inputPath = path;
      },
      "numbered pictures as input: a folder, or a pattern such as shots/take_%04d.png");
  auto* clip = command->add_option_function<std::string>(
      "--clip",
      [settings](const std::string& path) {
        settings->input = Input::kClip;
        settings->inputPath = path;
      },
      "a video as input, decoded by the ffmpeg program");
  demo->excludes(picture, sequence, clip);
  picture->excludes(sequence, clip);
  sequence->excludes(clip);

  // Left unset when absent, so the render, sheet and sweep code can each choose its own default.
  command
      ->add_option("--frames", settings->frames,
                   "frames to render (default 1; with a video or sheet 4 seconds; a clip or "
                   "sequence: all of it)")
      ->check(CLI::Range(1, 10'000'000));
  command
      ->add_option("--fps", settings->fps,
                   "frame i is at time i/F seconds (default 30; a clip: its rate)")
      ->check(RateCheck(0.001, 1000.0));
  command
      ->add_option_function<std::string>(
          "--size", [settings](const std::string& text) { settings->size = ParseSize(text); },
          "output size (default 1280x720, or the input's size)")
      ->check(kSizeCheck);
  // allow_extra_args(false) makes each --param take one value, so further assignments need another
  // --param and a following plugin path stays the positional argument.
  command
      ->add_option("--param", settings->parameters,
                   "sets a parameter before the first frame, by its name or display name; an "
                   "option by its label or number (\"Render Scale=50%\"); repeatable")
      ->allow_extra_args(false)
      ->check(kAssignmentCheck);
  command
      ->add_option("--bpm", settings->bpm,
                   "tempo sent to the plugin, the bar advancing in time (Zem Corva ignores it)")
      ->check(RateCheck(1.0, 1000.0));
  command
      ->add_option("--background", settings->background,
                   "what lies behind the output in videos and sheets: black (the default), a "
                   "colour name, checker, #RRGGBB or a picture; PNG frames keep their alpha")
      ->check(kBackgroundCheck);
  // CheckRender later refuses --compare when neither a video nor a sheet is written.
  command->add_flag("--compare", settings->compare,
                    "input on the left, output on the right, in videos and sheets");
  command->add_option("plugin", settings->plugin, "the FFGL plugin library")->required();
}

// How the tiles of any sheet look: render's, sheet's and sweep's.
std::vector<CLI::Option*> AddTileOptions(CLI::App* command, RenderSettings* settings) {
  // Returns the options it makes so that AddSheetOptions can tie them to --sheet.
  return {command
              ->add_option("--tile-width", settings->sheetOptions.tileWidth,
                           "width of a frame on the sheet (the frame's, at most 320)")
              ->check(CLI::Range(8, kMaxSide)),
          command->add_option("--font", settings->font, "a TrueType font for the labels")};
}

// sheet is null for the sheet command, which always writes a sheet; for render, needs(sheet) makes
// --tiles, --columns, --tile-width or --font an error without --sheet.
void AddSheetOptions(CLI::App* command, RenderSettings* settings, CLI::Option* sheet) {
  SheetOptions& options = settings->sheetOptions;
  std::vector<CLI::Option*> added = {
      command->add_option("--tiles", options.tiles, "frames on the sheet, evenly spaced (12)")
          ->check(CLI::Range(1, 1000)),
      command->add_option("--columns", options.columns, "tiles in a row (4)")
          ->check(CLI::Range(1, 100))};
  for (CLI::Option* option : AddTileOptions(command, settings)) added.push_back(option);
  for (CLI::Option* option : added)
    if (sheet) option->needs(sheet);
}

// --raw needs --out at parse time; --out-clip and --sheet are checked for a fitting file name
// before anything renders.
CLI::App* AddRender(CLI::App& app, RenderSettings* settings) {
  CLI::App* render = app.add_subcommand("render", "render frames through the plugin into files");
  AddInputOptions(render, settings);
  auto* out = render->add_option(
      "--out", settings->outDir,
      "writes DIR/frame_0000.png, frame_0001.png, ...; an earlier run's frames there are "
      "replaced, a folder of other files is refused");
  render
      ->add_flag("--raw", settings->raw,
                 "with --out: frame_0000.rgba, ... instead: premultiplied RGBA8, top row first")
      ->needs(out);
  render
      ->add_option("--out-clip", settings->outClip,
                   "encodes a video with the ffmpeg program, format by the name (.mp4: H.264; "
                   ".m4v, .mov, .mkv, .webm, .avi)")
      ->check(OutputNameCheck(OutputKind::kVideo));
  auto* sheet = render
                    ->add_option("--sheet", settings->sheet,
                                 "also writes a contact sheet of evenly spaced frames (.png)")
                    ->check(OutputNameCheck(OutputKind::kPicture));
  AddSheetOptions(render, settings, sheet);
  render
      ->add_option_function<std::string>(
          "--host-time",
          [settings](const std::string& unit) {
            // Any text other than "ms" gives 1.0, but IsMember lets only "s" and "ms" through.
            settings->hostUnitsPerSecond = unit == "ms" ? 1000.0 : 1.0;
          },
          "the unit of the times sent to the plugin: s (FFGL's, the default) or ms, as some "
          "hosts send them (Resolume, ffmpeg's frei0r filter)")
      ->check(CLI::IsMember({"s", "ms"}));
  render->footer(kRenderExamples);
  return render;
}

// Its sheet path is required, so CheckRender's "nothing to write" test is not needed here.
CLI::App* AddSheet(CLI::App& app, RenderSettings* settings) {
  CLI::App* sheet = app.add_subcommand(
      "sheet", "render frames and write a contact sheet of evenly spaced ones, labelled");
  AddInputOptions(sheet, settings);
  sheet->add_option("-o,--out", settings->sheet, "the sheet (.png)")
      ->required()
      ->check(OutputNameCheck(OutputKind::kPicture));
  AddSheetOptions(sheet, settings, nullptr);
  sheet->footer(kSheetExamples);
  return sheet;
}

// Shares the input options, then drops --compare and rewrites the help for --frames, whose default
// here is 30.
CLI::App* AddSweep(CLI::App& app, SweepSettings* settings) {
  CLI::App* sweep = app.add_subcommand(
      "sweep", "render the same frames once per value of a parameter: a labelled sheet of them");
  AddInputOptions(sweep, &settings->render);
  sweep->remove_option(sweep->get_option("--compare"));
  sweep->get_option("--frames")
      ->description("frames to render once per value, from the input's start (default 30)");
  // Required, one name per --sweep, each one a row of the sheet.
  sweep
      ->add_option("--sweep", settings->sweeps,
                   "the parameter to sweep, by name or display name; repeatable, a row each")
      ->allow_extra_args(false)
      ->required();
  sweep
      ->add_option("--values", settings->values,
                   "the values of the sweep, as V1,V2,...: every option, or --steps values over "
                   "the range, when not given; once per --sweep, in the same order")
      ->allow_extra_args(false);
  sweep->add_option("--steps", settings->steps, "values of a standard parameter (5)")
      ->check(CLI::Range(2, 100));
  sweep
      ->add_option("--columns", settings->columns,
                   "tiles in a row, a sweep's values wrapping onto more rows (all in one row)")
      ->check(CLI::Range(1, 100));
  // The sheet path is stored in the render settings the sweep renders with.
  sweep->add_option("-o,--out", settings->render.sheet, "the sheet (.png)")
      ->required()
      ->check(OutputNameCheck(OutputKind::kPicture));
  AddTileOptions(sweep, &settings->render);
  sweep->footer(kSweepExamples);
  return sweep;
}

// --values is either absent or given once per --sweep: two sweeps with one --values list is
// refused, because each list belongs to the sweep at the same position.
void CheckSweep(const SweepSettings& settings) {
  if (!settings.values.empty() && settings.values.size() != settings.sweeps.size())
    throw UsageError("--values is given once per --sweep or not at all: " +
                     std::to_string(settings.values.size()) + " for " +
                     std::to_string(settings.sweeps.size()) + " sweeps");
}

#ifdef ZC_HOST_PLAY
// Shown as the footer of "zc-host play --help", with the window's keys.
constexpr const char* kPlayExamples = R"(
keys: space pauses time, S writes a PNG snapshot, R starts and stops recording an MP4,
      F fullscreen, H hides the panel, Esc or Q quits
examples:
  zc-host play Zem_Corva.so
  zc-host play --clip dance.mov --watch build/default/Zem_Corva.so
  zc-host play --camera /dev/video0 --size 1280x720 --param Material=Corvas Zem_Corva.so)";

// play takes render's input options but writes no frames of its own.
CLI::App* AddPlay(CLI::App& app, PlaySettings* settings) {
  CLI::App* play = app.add_subcommand(
      "play", "show the plugin live in a window, with a control panel built from its parameters");
  // play shares the input options but drops --frames and --compare and rewrites three descriptions
  // for a live window.
  AddInputOptions(play, &settings->source);
  play->remove_option(play->get_option("--frames"));
  play->remove_option(play->get_option("--compare"));
  play->get_option("--fps")->description(
      "time advances 1/F seconds a frame instead of with the clock; a sequence shows F "
      "pictures a second (default 30)");
  play->get_option("--size")->description(
      "output size (default 640x360, or the input's size), the window's less the panel's "
      "column; the output follows the window");
  play->get_option("--background")
      ->description(
          "what lies behind the output in the window and recordings: black (the default), checker, "
          "#RRGGBB or a picture");
  // A camera is one more input, so it excludes each of the four shared input options.
  CLI::Option* camera = play->add_option("--camera", settings->camera,
                                         "a V4L2 camera as input, read by the ffmpeg program");
  for (const char* input : {"--demo", "--input", "--sequence", "--clip"})
    camera->excludes(play->get_option(input));
  play->add_flag("--watch", settings->watch,
                 "reload the plugin when its file changes, keeping the parameter values");
  play->add_option("--quit-after", settings->quitAfter, "quit after N frames")
      ->check(CLI::Range(1, 1'000'000'000));
  // One option takes a frame number and a file together, hence the two-word type name.
  play->add_option("--snapshot-at", settings->snapshotAt,
                   "write a PNG of the output, with alpha, after frame N (from 1)")
      ->type_name("N FILE");
  play->add_option("--script", settings->script,
                   "timed parameter changes, one a line: 2.0 Material=Corvas");
  play->footer(kPlayExamples);
  return play;
}
#endif

#ifdef ZC_HOST_PLAY
// Without a file no snapshot is asked for and nothing is checked. A frame of 0 is refused, and so
// is a frame beyond --quit-after: "--snapshot-at 50" with "--quit-after 40" would quit first.
void CheckPlay(const PlaySettings& settings) {
  const auto& [frame, file] = settings.snapshotAt;
  if (file.empty()) return;
  if (frame < 1) throw UsageError("--snapshot-at needs a frame number from 1");
  if (settings.quitAfter && frame > *settings.quitAfter)
    throw UsageError("--snapshot-at " + std::to_string(frame) + " comes after --quit-after " +
                     std::to_string(*settings.quitAfter) + ", so no snapshot would be written");
}
#endif

// Only the render command needs these: sheet and sweep require their own output.
void CheckRender(const RenderSettings& settings) {
  if (settings.outDir.empty() && settings.outClip.empty() && settings.sheet.empty())
    throw UsageError("nothing to write: give --out DIR, --out-clip FILE or --sheet FILE");
  if (settings.compare && settings.outClip.empty() && settings.sheet.empty())
    throw UsageError("--compare needs --out-clip or --sheet");
}

// CLI11's words for an option given twice, in ours.
std::string Readable(const std::string& message) {
  // Keeps the option name from CLI11's message as $1 and replaces the rest of it.
  static const std::regex kRepeated("(\\S+): At Most 1 required but received [0-9]+");
  return std::regex_replace(message, kRepeated, "$1 is given more than once; it takes one value");
}

// An option the command does not know leaves its value to be taken for the plugin, and CLI11 then
// names the plugin as the argument too many: name the option instead.
std::optional<std::string> UnknownOption(const CLI::App& app) {
  // Matches a dash or two followed by a letter, so a negative number such as "-5" is not taken for
  // an option.
  static const std::regex kOption("--?[A-Za-z].*");
  for (const std::string& argument : app.remaining(true))
    if (std::regex_match(argument, kOption)) return "unknown option " + argument;
  return std::nullopt;
}

// "info, render and sheet": every command this build has.
std::string CommandNames(const CLI::App& app) {
  // Separators by position: none before the first name, " and " before the last, ", " otherwise;
  // three commands give "info, render and sheet", one gives just its name.
  const std::vector<const CLI::App*> commands = app.get_subcommands({});
  std::string names;
  for (std::size_t i = 0; i < commands.size(); ++i)
    names += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
  return names;
}

#ifndef ZC_HOST_PLAY
// play needs a window system and libraries this build was made without.
#ifdef _WIN32
constexpr const char* kPlayLeftOut =
    "play is not in the Windows build, which has no window of its own; render, sheet and sweep "
    "are";
#else
// Shown when "play" is asked of a build made without it.
constexpr const char* kPlayLeftOut =
    "play is not in this build: it is built where CMake finds libglfw3-dev and libimgui-dev";
#endif
#endif

// A first word that names no command of this build; says why, where another build has it.
void CheckCommandName(const CLI::App& app, const char* word) {
  // A first word starting with '-' (such as --help or --version) is left for CLI11; a name of this
  // build's commands returns at once.
  if (word[0] == '-' ||
      !app.get_subcommands([word](const CLI::App* sub) { return sub->check_name(word); }).empty())
    return;
#ifndef ZC_HOST_PLAY
  if (std::string_view(word) == "play") throw UsageError(kPlayLeftOut);
#endif
  throw UsageError(std::string("unknown command '") + word + "'; the commands are " +
                   CommandNames(app));
}

// One line naming the command, what is wrong and where help is; the status of a bad command line.
int Refuse(const CLI::App& app, const std::string& why, std::ostream& err) {
  // The command named is "zc-host" plus whichever subcommand parsed, so a render mistake reads
  // "zc-host render: …". It returns 2, the status of a bad command line.
  std::string command = "zc-host";
  for (const CLI::App* sub : app.get_subcommands({}))
    if (sub->parsed()) command += " " + sub->get_name();
  err << command << ": " << why << " (" << command << " --help shows the options)\n";
  return 2;
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   bool errIsTerminal) {
  // Each command fills its own settings object, so options given to one never leak into another.
  CLI::App app("zc-host: a command-line FFGL 2.x host, headless", "zc-host");
  app.set_version_flag("--version", std::string("zc-host ") + ZC_HOST_VERSION);
  app.require_subcommand(1);
  std::string infoPlugin;
  CLI::App* info = app.add_subcommand("info", "print the plugin's information and parameters");
  info->add_option("plugin", infoPlugin, "the FFGL plugin library")->required();
  RenderSettings renderSettings;
  CLI::App* render = AddRender(app, &renderSettings);
  RenderSettings sheetSettings;
  sheetSettings.command = "sheet";
  AddSheet(app, &sheetSettings);
  SweepSettings sweepSettings;
  sweepSettings.render.command = "sweep";
  CLI::App* sweep = AddSweep(app, &sweepSettings);
#ifdef ZC_HOST_PLAY
  PlaySettings playSettings;
  CLI::App* play = AddPlay(app, &playSettings);
#endif

  // With no arguments at all the help goes to err and the status is 2.
  if (argc < 2) {
    err << app.help();
    return 2;
  }
  try {
    // Runs before parse so that an unknown first word gets this message rather than CLI11's.
    CheckCommandName(app, argv[1]);
    app.parse(argc, argv);
    if (render->parsed()) CheckRender(renderSettings);
    if (sweep->parsed()) CheckSweep(sweepSettings);
#ifdef ZC_HOST_PLAY
    if (play->parsed()) CheckPlay(playSettings);
#endif
  } catch (const CLI::ExtrasError& fault) {
    // ExtrasError is a kind of ParseError in CLI11, so it is caught first; the option named beats
    // CLI11's complaint about the plugin.
    return Refuse(app, UnknownOption(app).value_or(fault.what()), err);
  } catch (const CLI::ParseError& fault) {
    // An exit code of 0 marks --help or --version, which app.exit prints to out as a success.
    if (fault.get_exit_code() == 0) return app.exit(fault, out, err);
    return Refuse(app, Readable(fault.what()), err);
  } catch (const UsageError& fault) {
    return Refuse(app, fault.what(), err);
  }
  if (info->parsed()) return RunInfo(infoPlugin, out, err);
  if (sweep->parsed()) {
    // Every input, a clip or sequence too: a sweep renders its frames once per value.
    if (!sweepSettings.render.frames) sweepSettings.render.frames = kSweepFrames;
    // A progress bar is drawn only when err is a terminal.
    sweepSettings.render.progressBar = errIsTerminal;
    return RunSweep(sweepSettings, out, err);
  }
#ifdef ZC_HOST_PLAY
  if (play->parsed()) return RunPlay(playSettings, out, err);
#endif
  // One subcommand is required, so by here it is render or sheet, both of which run through
  // RunRender with their own settings.
  RenderSettings& settings = render->parsed() ? renderSettings : sheetSettings;
  settings.progressBar = errIsTerminal;
  return RunRender(settings, out, err);
}

}  // namespace zc::host
