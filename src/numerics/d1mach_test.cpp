/*
 * Spot-checks entries of both constant tables, then the two ways an index outside them is handled:
 * D1MACH returns zero, while I1MACH prints a line and stops.
 */
#include "numerics/d1mach.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "runtime/rt.h"

namespace pellam {
namespace {

TEST(D1mach, TablesAndOutOfRange) {
  EXPECT_EQ(D1MACH(1), DBL_MIN);
  EXPECT_EQ(D1MACH(2), DBL_MAX);
  EXPECT_EQ(D1MACH(4), 2.220446049250313e-16);
  EXPECT_EQ(D1MACH(6), 0.0);
  EXPECT_EQ(I1MACH(9), 2147483647);
  EXPECT_EQ(I1MACH(14), 53);
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    // 17 is the first index past the table. The stop arrives as an rt::Stop exception, so the test
    // can go on and read the status.
    I1MACH(17);
  } catch (const rt::Stop& s) {
    status = s.status;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("1error    1 in i1mach  i out of bounds"), std::string::npos);
}

}  // namespace
}  // namespace pellam
