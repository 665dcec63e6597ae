/*
 * Validates a command's outputs against its inputs and against each other before any work is done,
 * throwing a one-line error for the first problem found. For each output in turn, CheckOutputs
 * checks the name's extension, then the output's kind: a frame folder may hold only frame files,
 * and any other output may not be an existing folder. It then checks for collisions with every
 * input and with each earlier output in both directions, and last whether the output's folder can
 * be written. For files, a collision is judged by SameFile on both the output and its PendingFile
 * temporary name; for frame folders it is judged by Within.
 */
#include "host/media/OutputFiles.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "host/media/Lowered.h"
#include "host/media/PendingFile.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zc::host {

namespace {

namespace fs = std::filesystem;

// Containers whose default codec ffmpeg encodes from 4:2:0 frames.
const std::vector<std::string> kVideoExtensions = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi"};
// Picture outputs are accepted only with a .png name.
const std::vector<std::string> kPictureExtensions = {".png"};

std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  // Items are joined with a comma and a space, so {".mp4", ".mov"} gives ".mp4, .mov" and an empty
  // list gives "".
  for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
  return list;
}

[[noreturn]] void Refuse(const Output& output, const std::string& why) {
  throw std::runtime_error(output.option + " " + output.path + ": " + why);
}

bool Exists(const fs::path& path) {
  std::error_code fault;
  // symlink_status counts a dangling symlink as existing, which exists on the followed path would
  // not; a failed query counts as not existing.
  return fs::exists(fs::symlink_status(path, fault)) || fs::exists(path, fault);
}

// Through symlinks, hard links and other spellings: the same device and inode when both exist,
// else the same path once made absolute and resolved as far as it exists.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code fault;
  if (fs::exists(a, fault) && fs::exists(b, fault)) {
    const bool same = fs::equivalent(a, b, fault);
    // When equivalent fails on files that both exist, the path comparison below decides instead.
    if (!fault) return same;
  }
  // weakly_canonical resolves the part that exists and keeps the rest as written, so an output yet
  // to be made still matches a differently spelt path to the same place.
  const fs::path left = fs::weakly_canonical(fs::absolute(a, fault), fault);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, fault), fault);
  return left == right;
}

// Absolute, without "." or ".." or a trailing separator, so that its parent is its folder.
fs::path Normalised(const fs::path& path) {
  const fs::path normal = fs::absolute(path).lexically_normal();
  // "out/frames/" normalises with an empty filename, and dropping it gives "out/frames", whose
  // parent is "out".
  return normal.has_filename() ? normal : normal.parent_path();
}

// Whether path is the folder or lies anywhere under it.
bool Within(const fs::path& path, const fs::path& folder) {
  std::error_code fault;
  const fs::path inner = fs::weakly_canonical(fs::absolute(path, fault), fault);
  const fs::path outer = fs::weakly_canonical(fs::absolute(folder, fault), fault);
  const fs::path relative = inner.lexically_relative(outer);
  // The relative path is "." when path is the folder itself, which counts as within; it starts
  // with ".." when path lies outside; and it is empty when the two have different roots.
  return !relative.empty() && *relative.begin() != "..";
}

// The folder an output lands in must exist and take files, or be one that can be made: its
// nearest existing ancestor a writable folder.
void CheckFolderWritable(const Output& output, const fs::path& folder) {
  fs::path existing = folder;
  std::error_code fault;
  while (!Exists(existing) && existing.has_relative_path()) existing = existing.parent_path();
  if (!fs::is_directory(existing, fault)) Refuse(output, existing.string() + " is not a folder");
#ifdef _WIN32
  // Mode 2 asks _waccess for write permission.
  const bool writable = _waccess(existing.c_str(), 2) == 0;
#else
  const bool writable = access(existing.c_str(), W_OK) == 0;
#endif
  if (!writable) Refuse(output, "the folder " + existing.string() + " is not writable");
}

// An existing frame folder is replaced whole, so it may hold nothing but earlier frames.
void CheckFrameFolder(const Output& output) {
  std::error_code fault;
  if (!Exists(output.path)) return;
  if (!fs::is_directory(output.path, fault))
    Refuse(output, "is a file, not a folder; name a folder for the frames");
  // A listing error ends the loop through fault and is reported after it, not thrown by the
  // iterator.
  for (fs::directory_iterator entry(output.path, fault), end; !fault && entry != end;
       entry.increment(fault))
    if (!IsFrameFileName(entry->path().filename().string()))
      Refuse(output, "holds other files than frames (" + entry->path().filename().string() +
                         "); name a new folder, or one of earlier frames only");
  if (fault) Refuse(output, "cannot be listed: " + fault.message());
}

void CheckAgainst(const Output& output, const fs::path& other, const std::string& otherName) {
  // A frame folder collides with anything inside it, because it is replaced whole.
  if (output.kind == OutputKind::kFrameFolder) {
    if (Within(other, output.path)) Refuse(output, "holds " + otherName + "; name another folder");
    return;
  }
  // A file output also collides under its .partial name, because writing that temporary would
  // overwrite another file of the same name.
  for (const fs::path& written : {fs::path(output.path), PendingFile::TemporaryFor(output.path)})
    if (SameFile(written, other)) Refuse(output, "is " + otherName + "; name another file");
}

}  // namespace

std::string OutputNameProblem(const std::string& path, OutputKind kind) {
  // A frame folder has no extension to check.
  if (kind == OutputKind::kFrameFolder) return {};
  const std::vector<std::string>& known =
      kind == OutputKind::kVideo ? kVideoExtensions : kPictureExtensions;
  // Lowering lets ".MP4" match, while a name without an extension gives "", which matches no
  // entry.
  const std::string extension = Lowered(fs::path(path).extension().string());
  if (std::find(known.begin(), known.end(), extension) != known.end()) return {};
  return "needs a name ending in " + Listed(known) + ", not " + path;
}

void CheckOutputs(const std::vector<Output>& outputs, const std::vector<fs::path>& inputs) {
  for (auto output = outputs.begin(); output != outputs.end(); ++output) {
    const std::string problem = OutputNameProblem(output->path, output->kind);
    if (!problem.empty()) throw std::runtime_error(output->option + " " + problem);
    std::error_code fault;
    if (output->kind == OutputKind::kFrameFolder)
      CheckFrameFolder(*output);
    else if (fs::is_directory(output->path, fault))
      Refuse(*output, "is an existing folder; name a file");
    // Empty paths and names that are not files, such as a colour, are skipped.
    for (const fs::path& input : inputs)
      if (!input.empty() && Exists(input))
        CheckAgainst(*output, input, "the input " + input.string());
    // Both directions are checked because CheckAgainst treats frame folders apart: a file inside
    // an earlier frame folder is caught only when that folder is the one being checked.
    for (auto earlier = outputs.begin(); earlier != output; ++earlier) {
      CheckAgainst(*output, earlier->path, "the output of " + earlier->option);
      CheckAgainst(*earlier, output->path, "the output of " + output->option);
    }
    // Normalising first gives "frames/" the parent of "frames", and gives a relative name an
    // absolute folder.
    CheckFolderWritable(*output, Normalised(output->path).parent_path());
  }
}

void MakeParentFolder(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  std::error_code fault;
  // create_directories returns false both when the folder already exists and when it fails, so
  // only fault tells the two apart.
  if (!parent.empty() && !fs::create_directories(parent, fault) && fault)
    throw std::runtime_error("cannot make the folder " + parent.string() + ": " + fault.message());
}

bool IsFrameFileName(const std::string& name) {
  // At least four digits are needed, and regex_match must match the whole name: frame_0000.png and
  // frame_12345.rgba pass, frame_1.png does not.
  static const std::regex kFrame("frame_[0-9]{4,}\\.(png|rgba)");
  return std::regex_match(name, kFrame);
}

}  // namespace zc::host
