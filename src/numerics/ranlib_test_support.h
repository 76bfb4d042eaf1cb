// ranlib_test_support.h: shared by the generator tests: a call that must
// stop the run, with what it wrote to the window.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "runtime/rt.h"

namespace pellam::test {

// Runs F, which must stop the run; returns the stop and the window lines.
template <class F>
std::pair<rt::Stop, std::string> expect_stop(F f) {
  testing::internal::CaptureStdout();
  rt::Stop caught{-1, ""};
  bool stopped = false;
  try {
    f();
  } catch (const rt::Stop& s) {
    caught = s;
    stopped = true;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(stopped);
  return {caught, out};
}

}  // namespace pellam::test
