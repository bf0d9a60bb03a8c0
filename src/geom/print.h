// Console prints of vectors and matrices, through the console layer.
#pragma once

#include "geom/geom.h"

namespace gs {

// Vector and matrix prints; no line break at the end.
void prtVec(int from, int to, const double* v);
void prtVec(int from, int to, const Vec3& v);
void prtVec(const Vec3& v);  // 0..2
void prtVec8(int from, int to, const double* v);
void prtVec8(const Vec3& v);
void prtVecE(int from, int to, const double* v);
void prtVecE(const Vec3& v);
void prtMat(int indent, const Mat3& M);

}  // namespace gs
