// Programs an instance can draw without for a while (faster variants, programs of a layer that
// is off), built over later frames so that neither creating the instance nor any frame waits
// for a whole batch of compiles. Until one is ready its owner draws with what it has.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plugin/ffgl/Shader.h"

namespace ffglex {

class ProgramQueue {
 public:
  // Queues a program for a later Advance, unless the cache has it already (another instance
  // built it): then the object takes it now. The shader object must outlive the queue or leave
  // it through Cancel or Clear.
  void Add(FFGLShader& shader, std::string vertexText, std::string fragmentText);
  // Between frames: takes up each begun program the driver is done with, never waiting where
  // it builds in the background, then begins the next queued one. Without such a driver the
  // begun program is finished at once: one compile a call. Costs nothing once the queue is empty.
  void Advance();
  // Forgets the shader object's program, begun or not; the object keeps what it holds.
  void Cancel(const FFGLShader& shader);
  void Clear();
  // Programs queued or being built.
  std::size_t Size() const { return jobs.size(); }

 private:
  struct Job {
    FFGLShader* shader;
    std::string vertexText;
    std::string fragmentText;
    bool begun;
  };
  bool takeUpBegun();
  void beginNext();

  std::vector<Job> jobs;
};

}  // namespace ffglex
