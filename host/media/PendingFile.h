// Files and folders written under a temporary name beside their final one and renamed into place
// once complete, so that a failure or an interrupt part way leaves nothing that looks finished.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zc::host {

// An output that is complete under its temporary name, waiting to take its own.
class PendingOutput {
 public:
  virtual ~PendingOutput() = default;
  virtual const std::filesystem::path& Target() const = 0;
  virtual bool Commit(std::string* error) = 0;
};

class PendingFile : public PendingOutput {
 public:
  explicit PendingFile(std::filesystem::path target);
  // Removes the temporary file unless it was committed.
  ~PendingFile() override;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The target's folder, its stem with ".partial", its extension, so that tools which choose a
  // format by the extension still see it.
  static std::filesystem::path TemporaryFor(const std::filesystem::path& target);
  // Where to write.
  const std::filesystem::path& Temporary() const { return temporary; }
  const std::filesystem::path& Target() const override { return target; }
  // Moves the temporary file onto the target, replacing what was there.
  bool Commit(std::string* error) override;

 private:
  std::filesystem::path target;
  std::filesystem::path temporary;
  bool committed = false;
};

// A folder filled under a fresh name beside the target ("frames.partial", or with a number when
// that is taken) and put in its place whole, so no earlier file is left among the new ones.
class PendingFolder : public PendingOutput {
 public:
  // Makes the fresh folder. Null, with the reason in error, when it cannot be made.
  static std::unique_ptr<PendingFolder> Make(const std::filesystem::path& target,
                                             std::string* error);
  // Removes the fresh folder and all in it unless it was committed.
  ~PendingFolder() override;
  PendingFolder(const PendingFolder&) = delete;
  PendingFolder& operator=(const PendingFolder&) = delete;

  const std::filesystem::path& Temporary() const { return temporary; }
  const std::filesystem::path& Target() const override { return target; }
  // Puts the folder in place. A target that exists is moved aside and removed with what it
  // holds: the caller has made sure that is only what this folder replaces.
  bool Commit(std::string* error) override;

 private:
  PendingFolder(std::filesystem::path target, std::filesystem::path temporary);
  std::filesystem::path target;
  std::filesystem::path temporary;
  bool committed = false;
};

// Commits every output in order. Throws std::runtime_error when one cannot be committed, naming
// those already in place.
void CommitAll(const std::vector<PendingOutput*>& outputs);

}  // namespace zc::host
