// Fixture for the debris pass tests: the piece pool reaches the GPU as the four stage textures.
#pragma once

#include <vector>

#include "debris/DebrisLayer.h"
#include "tests/gl/PassTest.h"
#include "tests/reference/DebrisReference.h"

namespace zc::test {

class DebrisPassTest : public PassTest {
 protected:
  // Uploads the pool, padded to every piece, as the four stage textures and replaces it with
  // what GL stored, so the reference reads what the pass reads.
  void UploadPool(std::vector<reference::debris::Piece>& pool, GLuint (&textures)[4]) {
    pool.resize(DebrisLayer::kPieces);
    std::vector<reference::Image> stages;
    for (int stage = 0; stage < 4; ++stage) {
      stages.push_back(reference::debris::StageImage(pool, stage));
      textures[stage] = Upload(stages.back(), GL_RGBA32F);
    }
    for (int i = 0; i < DebrisLayer::kPieces; ++i)
      pool[i] = reference::debris::FromStages(stages[0].Texel(i, 0), stages[1].Texel(i, 0),
                                              stages[2].Texel(i, 0), stages[3].Texel(i, 0));
  }
};

}  // namespace zc::test
