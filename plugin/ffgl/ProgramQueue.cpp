#include "plugin/ffgl/ProgramQueue.h"

#include <algorithm>
#include <utility>

#include "plugin/ffgl/ProgramCache.h"

namespace ffglex {

void ProgramQueue::Add(FFGLShader& shader, std::string vertexText, std::string fragmentText) {
  const bool adopted = shader.Adopt(vertexText, fragmentText);
  if (shader.IsReady()) return;
  jobs.push_back({&shader, std::move(vertexText), std::move(fragmentText), adopted});
}

void ProgramQueue::Advance() {
  if (jobs.empty()) return;
  if (takeUpBegun()) beginNext();
}

// Drops the jobs that are over; true when none is still building.
bool ProgramQueue::takeUpBegun() {
  const auto over = [](Job& job) {
    if (!job.begun) return job.shader->IsReady() || job.shader->IsBuilding();
    if (job.shader->IsBuilding()) job.shader->Finish(false);
    return !job.shader->IsBuilding();
  };
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), over), jobs.end());
  return std::none_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.begun; });
}

void ProgramQueue::beginNext() {
  if (jobs.empty()) return;
  Job& job = jobs.front();
  // The frame's drawing goes to the driver first, so that it can work while this thread
  // compiles.
  glFlush();
  job.begun = job.shader->Begin(job.vertexText, job.fragmentText);
  if (!job.begun || !ParallelCompileOffered()) {
    if (job.begun) job.shader->Finish(true);
    jobs.erase(jobs.begin());
  }
}

void ProgramQueue::Cancel(const FFGLShader& shader) {
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                            [&shader](const Job& job) { return job.shader == &shader; }),
             jobs.end());
}

void ProgramQueue::Clear() {
  jobs.clear();
}

}  // namespace ffglex
