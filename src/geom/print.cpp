/*
 * Prints number ranges in parentheses through con_printf; the variants differ in number format and
 * end in one shared helper, with Vec3 values first copied into an array.
 */
#include "geom/print.h"

#include "base/console.h"

namespace gs {

namespace {
// Both bounds are inclusive, and fmt must consume exactly one double.
void prt(int from, int to, const double* v, const char* fmt) {
  con_printf("(");
  for (int k = from; k <= to; k++) con_printf(fmt, v[k]);
  con_printf(")");
}
}  // namespace

void prtVec(int from, int to, const double* v) { prt(from, to, v, " %7.4f"); }

void prtVec(int from, int to, const Vec3& v) {
  double a[3] = {v.x, v.y, v.z};
  prtVec(from, to, a);
}

void prtVec(const Vec3& v) { prtVec(0, 2, v); }
void prtVec8(int from, int to, const double* v) { prt(from, to, v, " %8.3f"); }

void prtVec8(const Vec3& v) {
  double a[3] = {v.x, v.y, v.z};
  prtVec8(0, 2, a);
}

void prtVecE(int from, int to, const double* v) { prt(from, to, v, " %11.3e"); }

void prtVecE(const Vec3& v) {
  double a[3] = {v.x, v.y, v.z};
  prtVecE(0, 2, a);
}

// The first row continues the current line, so indent should match the text already printed there.
void prtMat(int indent, const Mat3& M) {
  prtVec(0, 2, M.m[0]);
  for (int i = 1; i < 3; i++) {
    con_printf("\n");
    for (int k = 0; k < indent; k++) con_printf(" ");
    prtVec(0, 2, M.m[i]);
  }
}

}  // namespace gs
