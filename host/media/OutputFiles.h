// Checks made before anything is rendered, so that an output never costs a user data: it is
// never one of the inputs, never an existing folder (a frame folder never one of other files),
// its name says a format we write, and its folder can take it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zc::host {

enum class OutputKind { kVideo, kPicture, kFrameFolder };

struct Output {
  std::string option;  // as typed, to name it in messages: "--out-clip"
  std::string path;
  OutputKind kind = OutputKind::kVideo;
};

// Empty when the name's extension suits the kind; else one line saying what is accepted.
std::string OutputNameProblem(const std::string& path, OutputKind kind);

// Throws std::runtime_error, in one line, for the first output that is, or would write over, one
// of the inputs or another output, or that cannot be written where it is named. Inputs that
// are not files (an empty path, a colour name) are passed over.
void CheckOutputs(const std::vector<Output>& outputs,
                  const std::vector<std::filesystem::path>& inputs);

// Makes the folder a file is to be written in, as far as it is missing. Throws std::runtime_error,
// in one line, when it cannot.
void MakeParentFolder(const std::string& file);

// Whether a file name is one a frame folder holds: frame_0000.png, frame_0001.rgba, ...
bool IsFrameFileName(const std::string& name);

}  // namespace zc::host
