// A file written under a temporary name beside its final one and renamed into place once it is
// complete, so that a failure part way leaves nothing that looks finished.
#pragma once

#include <filesystem>
#include <string>

namespace zc::host {

class PendingFile {
 public:
  explicit PendingFile(std::filesystem::path target);
  // Removes the temporary file unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where to write: the target's folder, its stem with ".partial", its extension, so that tools
  // which choose a format by the extension still see it.
  const std::filesystem::path& Temporary() const { return temporary; }
  const std::filesystem::path& Target() const { return target; }
  // Moves the temporary file onto the target, replacing what was there.
  bool Commit(std::string* error);

 private:
  std::filesystem::path target;
  std::filesystem::path temporary;
  bool committed = false;
};

}  // namespace zc::host
