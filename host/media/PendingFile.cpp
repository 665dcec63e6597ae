#include "host/media/PendingFile.h"

#include <system_error>
#include <utility>

namespace zc::host {

PendingFile::PendingFile(std::filesystem::path target)
    : target(std::move(target)),
      temporary(this->target.parent_path() /
                (this->target.stem().string() + ".partial" + this->target.extension().string())) {}

PendingFile::~PendingFile() {
  std::error_code ignored;
  if (!committed) std::filesystem::remove(temporary, ignored);
}

bool PendingFile::Commit(std::string* error) {
  std::error_code fault;
  std::filesystem::rename(temporary, target, fault);
  if (fault) {
    // Some runtimes refuse to rename onto an existing file.
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    fault.clear();
    std::filesystem::rename(temporary, target, fault);
  }
  if (fault && error)
    *error =
        "cannot move " + temporary.string() + " to " + target.string() + ": " + fault.message();
  committed = !fault;
  return committed;
}

}  // namespace zc::host
