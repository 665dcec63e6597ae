/*
 * Checks StartRetry's backoff. After each failure Due stays false until a pause has passed; the
 * pause doubles from 1 s up to a 30 s ceiling. Succeeded sets the count of failures back to zero.
 */
#include <gtest/gtest.h>

#include "host/core/StartRetry.h"

namespace zc::host {
namespace {

using std::chrono::seconds;

// The pauses run 1, 2, 4, 8 and 16 s, and the next doubling, 32 s, is held to 30. Each failure is
// recorded at the moment the previous pause ended.
TEST(StartRetry, WaitsADoublingPauseAfterEachFailureUpToTheCeiling) {
  StartRetry retry;
  // A default time_point is the clock's epoch, so no real time passes in the test.
  const StartRetry::Clock::time_point start{};
  EXPECT_TRUE(retry.Due(start));
  StartRetry::Clock::time_point failedAt = start;
  for (const seconds pause :
       {seconds(1), seconds(2), seconds(4), seconds(8), seconds(16), seconds(30), seconds(30)}) {
    retry.Failed(failedAt);
    EXPECT_FALSE(retry.Due(failedAt + pause - std::chrono::milliseconds(1))) << pause.count();
    EXPECT_TRUE(retry.Due(failedAt + pause)) << pause.count();
    failedAt += pause;
  }
  EXPECT_EQ(retry.Failures(), 7);
}

TEST(StartRetry, ASuccessForgetsTheFailures) {
  StartRetry retry;
  const StartRetry::Clock::time_point start{};
  retry.Failed(start);
  retry.Failed(start + seconds(1));
  retry.Succeeded();
  EXPECT_EQ(retry.Failures(), 0);
  // After the success the next failure waits only the first pause of 1 s again.
  EXPECT_TRUE(retry.Due(start + seconds(1)));
  retry.Failed(start + seconds(1));
  EXPECT_FALSE(retry.Due(start + seconds(1)));
  EXPECT_TRUE(retry.Due(start + seconds(2)));
}

}  // namespace
}  // namespace zc::host
