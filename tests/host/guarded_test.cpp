/*
 * Checks that Guarded hands back the work's own result, or the given fallback when the work throws
 * anything: a standard exception or a plain int alike. Without a fallback it stops the work at the
 * throw, and it is declared noexcept.
 */
#include "host/core/Guarded.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace zc::host {
namespace {

TEST(Guarded, GivesTheWorksResultOrTheFallbackForAnythingThrown) {
  EXPECT_EQ(Guarded(-1, [] { return 7; }), 7);
  EXPECT_EQ(Guarded(-1, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(Guarded(-1, []() -> int { throw std::runtime_error("no"); }), -1);
  EXPECT_EQ(Guarded(-1, []() -> int { throw 3; }), -1);
}

TEST(Guarded, EndsWorkThatGivesNothingBackAtTheThrow) {
  int steps = 0;
  Guarded([&] {
    ++steps;
    throw std::bad_alloc();
  });
  Guarded([&] { ++steps; });
  EXPECT_EQ(steps, 2);
  const auto throws = [] { throw 1; };
  static_assert(noexcept(Guarded(throws)), "nothing may leave the guard");
}

}  // namespace
}  // namespace zc::host
