// Console layer: the vector and matrix print formats.
#include <gtest/gtest.h>

#include "base/console.h"
#include "geom/print.h"
#include "fixture.h"
#include "geom/geom.h"

using namespace gs;

// Captures what the vector and matrix print routines write to the console and compares the whole
// text, so widths, decimals, blanks and line breaks all count.
TEST(Console, PrintFormats) {
  gstest::ConsoleCapture cap;
  prtVec({1, 2, 3});
  const double row[4] = {9, 0.5, -0.25, 1};
  // The two integers are the first and last index, both included: 1, 2 prints 0.5 and -0.25, and
  // 3, 3 below prints one element.
  prtVec(1, 2, row);
  prtVec8(0, 1, row);
  prtVecE(3, 3, row);
  EXPECT_EQ(cap.text(),
            "(  1.0000  2.0000  3.0000)(  0.5000 -0.2500)(    9.000    0.500)(   1.000e+00)");
}

// The indent follows each line break, so the first row has none, and no line break ends the last
// row.
TEST(Console, MatrixRowsCarryTheIndent) {
  const Mat3 M = MatRows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  struct Case {
    const char* name;
    int indent;
    const char* text;
  } cases[] = {
      {"no indent", 0,
       "(  1.0000  2.0000  3.0000)\n(  4.0000  5.0000  6.0000)\n(  7.0000  8.0000  9.0000)"},
      {"one blank", 1,
       "(  1.0000  2.0000  3.0000)\n (  4.0000  5.0000  6.0000)\n (  7.0000  8.0000  9.0000)"},
      {"eight blanks", 8,
       "(  1.0000  2.0000  3.0000)\n        (  4.0000  5.0000  6.0000)\n        (  7.0000  8.0000 "
       " 9.0000)"},
  };
  for (const Case& c : cases) {
    gstest::ConsoleCapture cap;
    prtMat(c.indent, M);
    EXPECT_EQ(cap.text(), c.text) << c.name;
  }
}
