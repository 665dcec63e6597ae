/*
 * Writes outputs under temporary names beside their targets and moves them into place on commit.
 * Each PendingFile or PendingFolder registers its temporary path with the interrupt watchdog when
 * made. On destruction it removes that path unless Commit succeeded, then unregisters it, so both
 * an exception and an interrupt leave nothing partial behind. CommitAll commits in the given order
 * and names the targets already in place when one fails.
 */
#include "host/media/PendingFile.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "host/media/Interrupt.h"

namespace zc::host {

namespace {

namespace fs = std::filesystem;

// The first of "name.suffix", "name.suffix-2", ... beside the target that does not exist yet,
// made as a folder; empty when none can be made.
fs::path FreshFolderBeside(const fs::path& target, const std::string& suffix) {
  std::error_code fault;
  // Up to 999 names are tried; create_directory returns false without an error when the name is
  // taken, and any other error ends the search.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    fs::path candidate = target;
    // For example, "out/frames" gives "out/frames.partial", then "out/frames.partial-2".
    candidate += "." + suffix + (attempt > 1 ? "-" + std::to_string(attempt) : "");
    if (fs::create_directory(candidate, fault)) return candidate;
    if (fault) return {};
  }
  return {};
}

fs::path WithoutTrailingSeparator(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  // "out/frames/" becomes "out/frames", so the fresh folder is made beside it rather than inside
  // it.
  return normal.has_filename() || !normal.has_parent_path() ? normal : normal.parent_path();
}

}  // namespace

PendingFile::PendingFile(fs::path target)
    : target(std::move(target)), temporary(TemporaryFor(this->target)) {
  KeepPendingPath(temporary);
}

fs::path PendingFile::TemporaryFor(const fs::path& target) {
  // For example, "out/clip.mp4" gives "out/clip.partial.mp4".
  return target.parent_path() / (target.stem().string() + ".partial" + target.extension().string());
}

PendingFile::~PendingFile() {
  std::error_code ignored;
  if (!committed) fs::remove(temporary, ignored);
  ForgetPendingPath(temporary);
}

bool PendingFile::Commit(std::string* error) {
  std::error_code fault;
  fs::rename(temporary, target, fault);
  if (fault) {
    // Some runtimes refuse to rename onto an existing file.
    std::error_code ignored;
    fs::remove(target, ignored);
    // The fault is cleared so that only the retry's own result decides success.
    fault.clear();
    fs::rename(temporary, target, fault);
  }
  if (fault && error)
    *error =
        "cannot move " + temporary.string() + " to " + target.string() + ": " + fault.message();
  // The destructor reads committed to decide whether to remove the temporary.
  committed = !fault;
  return committed;
}

std::unique_ptr<PendingFolder> PendingFolder::Make(const fs::path& target, std::string* error) {
  const fs::path normal = WithoutTrailingSeparator(target);
  std::error_code fault;
  const fs::path parent = normal.parent_path();
  if (!parent.empty() && !fs::create_directories(parent, fault) && fault) {
    if (error) *error = "cannot make the folder " + parent.string() + ": " + fault.message();
    return nullptr;
  }
  const fs::path temporary = FreshFolderBeside(normal, "partial");
  if (temporary.empty()) {
    if (error) *error = "cannot make a folder beside " + normal.string();
    return nullptr;
  }
  return std::unique_ptr<PendingFolder>(new PendingFolder(normal, temporary));
}

PendingFolder::PendingFolder(fs::path target, fs::path temporary)
    : target(std::move(target)), temporary(std::move(temporary)) {
  KeepPendingPath(this->temporary);
}

PendingFolder::~PendingFolder() {
  std::error_code ignored;
  if (!committed) fs::remove_all(temporary, ignored);
  ForgetPendingPath(temporary);
}

bool PendingFolder::Commit(std::string* error) {
  std::error_code fault;
  fs::path aside;
  // An existing target is renamed to a free "old" name, so the new folder can take its place and
  // the old one can be put back if that fails.
  if (fs::exists(target, fault)) {
    // The fresh folder only reserves a free name for the earlier one.
    aside = FreshFolderBeside(target, "old");
    std::error_code moved;
    if (!aside.empty()) {
      // The empty reserving folder is removed so the target can be renamed onto its name.
      fs::remove(aside, moved);
      fs::rename(target, aside, moved);
    }
    if (aside.empty() || moved) {
      if (error) *error = "cannot move the earlier " + target.string() + " aside";
      return false;
    }
  }
  fs::rename(temporary, target, fault);
  if (fault) {
    if (error)
      *error =
          "cannot move " + temporary.string() + " to " + target.string() + ": " + fault.message();
    std::error_code ignored;
    // The earlier folder is put back under its own name.
    if (!aside.empty()) fs::rename(aside, target, ignored);
    return false;
  }
  committed = true;
  // A failure to remove the old folder does not fail the commit; the folder is then left under its
  // "old" name.
  if (!aside.empty()) fs::remove_all(aside, fault);
  return true;
}

void CommitAll(const std::vector<PendingOutput*>& outputs) {
  std::string done;
  for (PendingOutput* output : outputs) {
    std::string error;
    if (!output->Commit(&error))
      throw std::runtime_error(error + (done.empty() ? "" : "; already in place: " + done));
    done += (done.empty() ? "" : ", ") + output->Target().string();
  }
}

}  // namespace zc::host
