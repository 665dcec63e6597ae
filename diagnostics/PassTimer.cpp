/*
 * Times groups of GPU passes with one GL_TIME_ELAPSED query per slot, keeping at most one query
 * open at a time. PassTimerSlot ends the open query and begins the named slot's, and
 * PassTimerReport ends the last one, adds each issued slot's result to its sum, and every 30th
 * frame prints the averages and zeroes the sums. The queries are generated on the first slot
 * switch while timing is on. The observer, when set, is called on every switch and report even
 * with timing off.
 */
#include "diagnostics/PassTimer.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/ffgl/GL.h"

namespace zc::diagnostics {

namespace {
// Process-wide and touched only from the host's render thread.
struct PassTimer {
  bool on = std::getenv("FX_PASS_TIMES") != nullptr;
  bool queriesMade = false;
  GLuint queries[kPassSlots] = {};
  bool issued[kPassSlots] = {};
  double milliseconds[kPassSlots] = {};
  // -1 while no query is open; only one GL_TIME_ELAPSED query may be active at once, so each new
  // slot must end the previous one first.
  int openSlot = -1;
  unsigned frames = 0;
};

// Read once, when the library is loaded.
PassTimer gTimer;

PassSlotObserver gObserver = nullptr;
void* gObserverUser = nullptr;

void EndOpenQuery() {
  if (gTimer.openSlot < 0) return;
  glEndQuery(GL_TIME_ELAPSED);
  gTimer.openSlot = -1;
}
}  // namespace

bool PassTimerOn() {
  return gTimer.on;
}

void SetPassSlotObserver(PassSlotObserver observer, void* user) {
  gObserver = observer;
  gObserverUser = user;
}

void PassTimerSlot(int slot) {
  if (gObserver) gObserver(slot, gObserverUser);
  // The observer has already seen the slot, including one out of range, before this check.
  if (!gTimer.on || slot < 0 || slot >= kPassSlots) return;
  if (!gTimer.queriesMade) {
    glGenQueries(kPassSlots, gTimer.queries);
    gTimer.queriesMade = true;
  }
  EndOpenQuery();
  // A slot begun twice in one frame keeps only its last interval, since the query object's result
  // is replaced.
  glBeginQuery(GL_TIME_ELAPSED, gTimer.queries[slot]);
  gTimer.issued[slot] = true;
  gTimer.openSlot = slot;
}

void PassTimerReport() {
  if (gObserver) gObserver(-1, gObserverUser);
  if (!gTimer.on) return;
  EndOpenQuery();
  for (int slot = 0; slot < kPassSlots; ++slot) {
    if (!gTimer.issued[slot]) continue;
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(gTimer.queries[slot], GL_QUERY_RESULT, &nanoseconds);
    gTimer.milliseconds[slot] += static_cast<double>(nanoseconds) / 1e6;
    gTimer.issued[slot] = false;
  }
  // Sums cover 30 frames, so dividing by 30 gives a per-frame average: 45 ms summed prints 1.500,
  // and a slot skipped in some frames still averages over all 30.
  if (++gTimer.frames % 30 != 0) return;
  const double* ms = gTimer.milliseconds;
  std::fprintf(stderr,
               "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit "
               "%.3f debris %.3f\n",
               ms[0] / 30, ms[1] / 30, ms[2] / 30, ms[3] / 30, ms[4] / 30, ms[5] / 30, ms[6] / 30,
               ms[7] / 30);
  for (double& sum : gTimer.milliseconds) sum = 0.0;
}

}  // namespace zc::diagnostics
