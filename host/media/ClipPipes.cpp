#include "host/media/ClipPipes.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "host/media/ImageFiles.h"
#include "host/media/Interrupt.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zc::host {

namespace {

#ifdef _WIN32
constexpr const char* kMissingFfmpeg =
    "videos need ffmpeg.exe and ffprobe.exe: get a Windows build of ffmpeg and put the folder "
    "holding them on the PATH";

std::FILE* OpenPipe(const std::string& command, bool reading) {
  return _popen(command.c_str(), reading ? "rb" : "wb");
}
int ClosePipe(std::FILE* pipe) {
  return _pclose(pipe);
}
// cmd.exe strips nothing from a command that starts without a quote; paths hold no quotes.
std::string Quoted(const std::string& text) {
  return '"' + text + '"';
}
constexpr const char* kSilent = " >NUL 2>&1";
constexpr const char* kNoErrors = " 2>NUL";
int ProcessId() {
  return _getpid();
}
std::FILE* OpenEncoderPipe(const std::string& command, long* /*child*/) {
  return _popen(command.c_str(), "wb");
}
int CloseEncoderPipe(std::FILE* pipe, long /*child*/) {
  return _pclose(pipe);
}
void StopEncoder(long /*child*/) {}
bool WriteAll(std::FILE* pipe, const std::uint8_t* data, std::size_t size) {
  return std::fwrite(data, 1, size, pipe) == size;
}
#else
constexpr const char* kMissingFfmpeg =
    "videos need the ffmpeg and ffprobe programs on the PATH (Debian: apt-get install ffmpeg)";

std::FILE* OpenPipe(const std::string& command, bool reading) {
  return popen(command.c_str(), reading ? "r" : "w");
}
int ClosePipe(std::FILE* pipe) {
  return pclose(pipe);
}
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
constexpr const char* kSilent = " >/dev/null 2>&1";
constexpr const char* kNoErrors = " 2>/dev/null";
int ProcessId() {
  return static_cast<int>(getpid());
}
// popen for writing, but with the shell and ffmpeg in a process group of their own: Ctrl-C at a
// terminal goes to the foreground group, so it reaches zc-host alone, which then finishes the
// file or removes it, rather than find that ffmpeg has quit halfway through a frame.
std::FILE* OpenEncoderPipe(const std::string& command, long* child) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string shell = "sh", option = "-c", text = command;
  char* arguments[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  std::FILE* stream = failed ? nullptr : fdopen(ends[1], "w");
  if (!stream) {
    close(ends[1]);
    if (!failed) waitpid(pid, nullptr, 0);
    return nullptr;
  }
  *child = pid;
  KeepChildGroup(pid);
  return stream;
}
// Closes the pipe and waits for the child: its status as pclose gives it.
int CloseEncoderPipe(std::FILE* pipe, long child) {
  std::fclose(pipe);
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(static_cast<pid_t>(child), &status, 0);
  } while (waited < 0 && errno == EINTR);
  ForgetChildGroup(child);
  return waited < 0 ? -1 : status;
}
// Its file is not wanted: no need to wait for it to be finished.
void StopEncoder(long child) {
  kill(static_cast<pid_t>(-child), SIGTERM);
}
// A signal caught while a frame waits for room in the pipe interrupts the write, which goes on.
bool WriteAll(std::FILE* pipe, const std::uint8_t* data, std::size_t size) {
  const int descriptor = fileno(pipe);
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}
#endif

bool Runs(const std::string& program) {
  std::FILE* pipe = OpenPipe(program + " -version" + kSilent, true);
  return pipe && ClosePipe(pipe) == 0;
}

// Everything a command prints on its standard output; empty when it fails.
std::string OutputOf(const std::string& command) {
  std::FILE* pipe = OpenPipe(command, true);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  return ClosePipe(pipe) == 0 ? output : std::string();
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// "30000/1001" or "25" as a number; 0 for anything else.
double Rate(const std::string& text) {
  std::istringstream stream(text);
  double numerator = 0.0;
  double denominator = 1.0;
  char slash = '/';
  if (!(stream >> numerator) || ((stream >> slash) && !(stream >> denominator)) || slash != '/')
    return 0.0;
  const double rate = numerator / denominator;
  return std::isfinite(rate) && rate > 0.0 ? rate : 0.0;
}

// ffprobe's key=value lines for the first video stream; its complaints would only repeat ours.
// ffmpeg turns frames upright by the display matrix's rotation, so a quarter turn swaps the
// sides of what it delivers.
ClipInfo Probe(const std::string& path) {
  const std::string output = OutputOf(
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
      "stream=codec_name,width,height,r_frame_rate,nb_read_packets:stream_tags=alpha_mode:"
      "stream_side_data=rotation -of default=noprint_wrappers=1 " +
      Quoted(path) + kNoErrors);
  ClipInfo info;
  bool vp9 = false;
  bool alpha = false;
  bool quarterTurn = false;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "width") info.width = std::atoi(value.c_str());
    if (key == "height") info.height = std::atoi(value.c_str());
    if (key == "r_frame_rate") info.framesPerSecond = Rate(value);
    if (key == "nb_read_packets") info.frames = std::atoi(value.c_str());
    if (key == "codec_name") vp9 = value == "vp9";
    if (key == "TAG:alpha_mode") alpha = value == "1";
    if (key == "rotation") quarterTurn = std::abs(std::atoi(value.c_str())) % 180 == 90;
  }
  if (quarterTurn) std::swap(info.width, info.height);
  info.vp9Alpha = vp9 && alpha;
  return info;
}

// Names a clip that is missing or no file at all, which ffprobe would only call undecodable.
bool CheckClipFile(const std::string& path, std::string* error) {
  std::error_code fault;
  const std::filesystem::file_status status = std::filesystem::status(path, fault);
  if (!std::filesystem::exists(status)) return Fail(error, "no such file: " + path);
  if (std::filesystem::is_directory(status))
    return Fail(error, path + " is a folder; --clip takes a video file");
  return true;
}

}  // namespace

FfmpegLog::FfmpegLog() {
  static std::atomic<int> made{0};
  std::error_code fault;
  path = std::filesystem::temp_directory_path(fault) /
         ("zc-host-ffmpeg-" + std::to_string(ProcessId()) + "-" + std::to_string(++made) + ".log");
}

FfmpegLog::~FfmpegLog() {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::string FfmpegLog::LastLine() const {
  std::ifstream file(path);
  std::string last;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) last = line;
  }
  return last.empty() ? last : ": " + last;
}

std::unique_ptr<ClipReader> ClipReader::Open(const std::string& path, int maxFrames,
                                             std::string* error) {
  if (!CheckClipFile(path, error)) return nullptr;
  if (!Runs("ffprobe") || !Runs("ffmpeg")) {
    Fail(error, kMissingFfmpeg);
    return nullptr;
  }
  ClipInfo info = Probe(path);
  if (info.width <= 0 || info.height <= 0 || info.frames <= 0) {
    Fail(error, path + " holds no video that ffmpeg can decode");
    return nullptr;
  }
  if (maxFrames > 0 && maxFrames < info.frames) info.frames = maxFrames;
  auto log = std::make_unique<FfmpegLog>();
  // ffmpeg's own VP9 decoder drops the alpha plane.
  const std::string decoder = info.vp9Alpha ? " -c:v libvpx-vp9" : "";
  std::FILE* pipe = OpenPipe("ffmpeg -v error -nostdin" + decoder + " -i " + Quoted(path) +
                                 " -frames:v " + std::to_string(info.frames) +
                                 " -f rawvideo -pix_fmt rgba - 2>" + Quoted(log->Path().string()),
                             true);
  if (!pipe) {
    Fail(error, "cannot start ffmpeg");
    return nullptr;
  }
  return std::unique_ptr<ClipReader>(new ClipReader(info, std::move(log), pipe));
}

ClipReader::~ClipReader() {
  ClosePipe(pipe);
}

std::string CameraCommand(const std::string& device, int width, int height) {
  return "ffmpeg -v error -nostdin -f v4l2 -i " + Quoted(device) +
         " -vf scale=" + std::to_string(width) + ':' + std::to_string(height) +
         " -f rawvideo -pix_fmt rgba -";
}

std::unique_ptr<ClipReader> ClipReader::OpenCamera(const std::string& device, int width, int height,
                                                   std::string* error) {
  std::error_code fault;
  if (!std::filesystem::is_character_file(device, fault)) {
    Fail(error, "no camera at " + device + ": there is no video device of that name");
    return nullptr;
  }
  if (!Runs("ffmpeg")) {
    Fail(error, kMissingFfmpeg);
    return nullptr;
  }
  auto log = std::make_unique<FfmpegLog>();
  std::FILE* pipe =
      OpenPipe(CameraCommand(device, width, height) + " 2>" + Quoted(log->Path().string()), true);
  if (!pipe) {
    Fail(error, "cannot start ffmpeg");
    return nullptr;
  }
  return std::unique_ptr<ClipReader>(new ClipReader({width, height, 0.0, 0}, std::move(log), pipe));
}

bool ClipReader::Read(Image* frame) {
  *frame = Image(info.width, info.height);
  if (std::fread(frame->rgba.data(), 1, frame->rgba.size(), pipe) != frame->rgba.size())
    return false;
  Premultiply(frame);
  return true;
}

std::unique_ptr<ClipWriter> ClipWriter::Open(const std::string& path, int width, int height,
                                             double framesPerSecond, std::string* error) {
  if (!Runs("ffmpeg")) {
    Fail(error, kMissingFfmpeg);
    return nullptr;
  }
#ifdef SIGPIPE
  // An ffmpeg that stops early must turn into an error here, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  auto file = std::make_unique<PendingFile>(path);
  auto log = std::make_unique<FfmpegLog>();
  std::ostringstream command;
  command.precision(12);
  command << "ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt rgb24 -s " << width << 'x' << height
          << " -r " << framesPerSecond << " -i - -vf " << Quoted("pad=ceil(iw/2)*2:ceil(ih/2)*2")
          << " -pix_fmt yuv420p " << Quoted(file->Temporary().string()) << " 2>"
          << Quoted(log->Path().string());
  long child = 0;
  std::FILE* pipe = OpenEncoderPipe(command.str(), &child);
  if (!pipe) {
    Fail(error, "cannot start ffmpeg");
    return nullptr;
  }
  return std::unique_ptr<ClipWriter>(new ClipWriter(std::move(file), std::move(log), pipe, child));
}

ClipWriter::~ClipWriter() {
  if (!pipe) return;
  StopEncoder(child);
  CloseEncoderPipe(pipe, child);
}

bool ClipWriter::Write(const Image& frame, std::string* error) {
  // Premultiplied colour without its alpha is the picture over black.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
    rgb.insert(rgb.end(), frame.rgba.begin() + static_cast<std::ptrdiff_t>(i),
               frame.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
  if (pipe && WriteAll(pipe, rgb.data(), rgb.size())) return true;
  // ffmpeg has stopped reading; once it has ended, its log holds its reason.
  if (pipe) CloseEncoderPipe(pipe, child);
  pipe = nullptr;
  return Fail(error,
              "ffmpeg stopped taking frames for " + file->Target().string() + log->LastLine());
}

std::unique_ptr<PendingFile> ClipWriter::Finish(std::string* error) {
  const int status = pipe ? CloseEncoderPipe(pipe, child) : -1;
  pipe = nullptr;
  if (status != 0) {
    Fail(error, "ffmpeg could not write " + file->Target().string() + log->LastLine());
    return nullptr;
  }
  return std::move(file);
}

}  // namespace zc::host
