/*
 * Vector and matrix arithmetic for frames, plus the angles of a frame and the distances between
 * points and lines. Matrices are built by rows but hold a frame's axes as columns, so for a
 * rotation the transpose serves as the inverse. The distance functions expect unit direction
 * vectors. Nothing is kept between calls.
 */
#include "geom/geom.h"

#include <cmath>

namespace gs {

Mat3 MatIdentity() {
  Mat3 I;
  I.m[0][0] = I.m[1][1] = I.m[2][2] = 1.0;
  return I;
}

Mat3 MatRows(const Vec3& r0, const Vec3& r1, const Vec3& r2) {
  Mat3 A;
  const Vec3* r[3] = {&r0, &r1, &r2};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) A.m[i][j] = (*r[i])[j];
  return A;
}

Vec3 MatCol(const Mat3& A, int j) { return {A.m[0][j], A.m[1][j], A.m[2][j]}; }

// Angles are in radians. A positive quarter turn takes y to z here, z to x in Ry and x to y in Rz.
Mat3 Rx(double th) {
  double c = std::cos(th), s = std::sin(th);
  return MatRows({1, 0, 0}, {0, c, -s}, {0, s, c});
}

Mat3 Ry(double th) {
  double c = std::cos(th), s = std::sin(th);
  return MatRows({c, 0, s}, {0, 1, 0}, {-s, 0, c});
}

Mat3 Rz(double th) {
  double c = std::cos(th), s = std::sin(th);
  return MatRows({c, -s, 0}, {s, c, 0}, {0, 0, 1});
}

Vec3 VecCopy(const Vec3& a) { return a; }
Vec3 VecAdd(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 VecSub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 VecNeg(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
Vec3 VecScale(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
double VecDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vec3 VecCross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double VecNorm(const Vec3& a) { return std::sqrt(VecDot(a, a)); }

Vec3 VecUnit(const Vec3& a) {
  double n = VecNorm(a);
  // Exact test: a vector of length 1e-9 is still stretched to length 1, rounding noise included.
  if (n == 0.0) return a;
  return {a.x / n, a.y / n, a.z / n};
}

double VecDist(int i0, int i1, const double* a, const double* b) {
  double s = 0.0;
  for (int k = i0; k <= i1; k++) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(s);
}

double VecDist(const Vec3& a, const Vec3& b) { return VecNorm(VecSub(a, b)); }

void ArrCopy(int n, const double* a, double* out) {
  for (int k = 0; k <= n; k++) out[k] = a[k];
}

void ArrSub(int i0, int i1, const double* a, const double* b, double* out) {
  for (int k = i0; k <= i1; k++) out[k] = a[k] - b[k];
}

Mat3 MatCopy(const Mat3& A) { return A; }

Mat3 MatTrans(const Mat3& A) {
  Mat3 T;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) T.m[i][j] = A.m[j][i];
  return T;
}

Mat3 MatMul(const Mat3& A, const Mat3& B) {
  Mat3 C;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      C.m[i][j] = A.m[i][0] * B.m[0][j] + A.m[i][1] * B.m[1][j] + A.m[i][2] * B.m[2][j];
  return C;
}

Mat3 MatTMul(const Mat3& A, const Mat3& B) {
  Mat3 C;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      C.m[i][j] = A.m[0][i] * B.m[0][j] + A.m[1][i] * B.m[1][j] + A.m[2][i] * B.m[2][j];
  return C;
}

Vec3 MatVec(const Mat3& A, const Vec3& v) {
  return {A.m[0][0] * v.x + A.m[0][1] * v.y + A.m[0][2] * v.z,
          A.m[1][0] * v.x + A.m[1][1] * v.y + A.m[1][2] * v.z,
          A.m[2][0] * v.x + A.m[2][1] * v.y + A.m[2][2] * v.z};
}

Vec3 MatTVec(const Mat3& A, const Vec3& v) {
  return {A.m[0][0] * v.x + A.m[1][0] * v.y + A.m[2][0] * v.z,
          A.m[0][1] * v.x + A.m[1][1] * v.y + A.m[2][1] * v.z,
          A.m[0][2] * v.x + A.m[1][2] * v.y + A.m[2][2] * v.z};
}

// A turn about the frame's own z axis leaves the third column alone. A quarter turn makes the new
// x column the old y, and the new y column minus the old x.
Mat3 MatRotZ(const Mat3& A, double th) {
  double c = std::cos(th), s = std::sin(th);
  Mat3 B;
  for (int i = 0; i < 3; i++) {
    B.m[i][0] = c * A.m[i][0] + s * A.m[i][1];
    B.m[i][1] = -s * A.m[i][0] + c * A.m[i][1];
    B.m[i][2] = A.m[i][2];
  }
  return B;
}

// Finds the angles for which Rz(phi) * Ry(theta) * Rz(psi) has columns a, b, c. r is sin(theta)
// and not negative, so theta lies between 0 and pi.
void FrameZYZ(const Vec3& a, const Vec3& b, const Vec3& c, double& phi, double& theta,
              double& psi) {
  double r = std::sqrt(c.x * c.x + c.y * c.y);
  if (r > 1e-6) {
    phi = std::atan2(c.y, c.x);
    theta = std::atan2(r, c.z);
    psi = std::atan2(b.z, -a.z);
  } else {
    // With c along z, phi and psi turn about one line, so psi takes the whole turn. theta becomes
    // 0 for c.z = 1 and PI for c.z = -1.
    phi = 0.0;
    theta = (1.0 - c.z) * PI / 2.0;
    psi = std::atan2(a.y, b.y);
  }
}

void PntLineDist(const Vec3& P, const Vec3& A, const Vec3& u, double& d, double& t, Vec3& F) {
  Vec3 dv = VecSub(P, A);
  t = VecDot(dv, u);
  double s = VecDot(dv, dv) - t * t;
  // Rounding can push s just below zero when P is on the line, and the root would be NaN. For P =
  // (3, 4, 0) and the x axis, t = 3, s = 25 - 9 and d = 4.
  d = std::sqrt(s > 0.0 ? s : 0.0);
  F = VecAdd(A, VecScale(t, u));
}

int LineLineDist(const Vec3& A1, const Vec3& u1, const Vec3& A2, const Vec3& u2, double& d,
                 double& t1, double& t2, Vec3& C1, Vec3& C2) {
  Vec3 n = VecCross(u1, u2);
  if (VecNorm(n) < 1e-7) {
    // Parallel lines have no single closest pair, so A1 is paired with its foot on the second
    // line.
    double t;
    Vec3 F;
    PntLineDist(A1, A2, u2, d, t, F);
    t1 = 0.0;
    C1 = A1;
    t2 = t;
    C2 = F;
    return 2;
  }
  Vec3 w = VecSub(A2, A1);
  Vec3 m = VecCross(n, VecCross(u1, w));
  if (VecNorm(m) < 1e-7) {
    d = VecNorm(w);
    t1 = t2 = 0.0;
    C1 = A1;
    C2 = A2;
    return 3;
  }
  // C2 - C1 must be perpendicular to both directions, which gives two linear equations in t1 and
  // t2. For A1 = 0, u1 = x, A2 = (3, 4, 5), u2 = y: t1 = 3, t2 = -4, d = 5.
  double p = VecDot(w, u1), q = VecDot(w, u2), k = VecDot(u1, u2);
  double h = 1.0 - k * k;
  t1 = (p - k * q) / h;
  t2 = (k * p - q) / h;
  C1 = VecAdd(A1, VecScale(t1, u1));
  C2 = VecAdd(A2, VecScale(t2, u2));
  d = VecDist(C1, C2);
  return 1;
}

}  // namespace gs
