// Geometry kernel: 3-vectors, 3x3 matrices, frames, rotations, matrix inversion.
// A frame's attitude matrix holds its unit axes as columns: a point p of the
// frame lies at origin + R*p in the parent frame.
#pragma once

// The model's thread-local records are built at compile time; saying so lets every file
// reach them directly, without a call that checks for a first use on this thread.
#if defined(__GNUC__) && !defined(__clang__)
#define GS_CONSTINIT __constinit
#elif defined(__clang__)
// (the GNU spelling: the [[]] one may not stand among the declaration's specifiers)
#define GS_CONSTINIT __attribute__((require_constant_initialization))
#else
#define GS_CONSTINIT
#endif

namespace gs {

// The program's own numbers: ten-decimal literals, not the exact values.
constexpr double PI = 3.1415926536;
constexpr double PI2 = 6.2831853072;
constexpr double PIH = 1.5707963278;
constexpr double PIQ = 0.7853981634;
constexpr double DEG = 0.01745329252;

// Tolerances shared by several solvers.
constexpr double eps1e2 = 0.01;
constexpr double eps1e3 = 0.001;
constexpr double eps1e4 = 0.0001;
constexpr double eps1e5 = 1e-5;
constexpr double eps1e6 = 1e-6;
constexpr double eps1e7 = 1e-7;

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

// Row-major: m[i][j] is row i, column j.
struct Mat3 {
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double operator()(int i, int j) const { return m[i][j]; }
  double& operator()(int i, int j) { return m[i][j]; }
};

Mat3 MatIdentity();
Mat3 MatRows(const Vec3& r0, const Vec3& r1, const Vec3& r2);
Vec3 MatCol(const Mat3& A, int j);
Mat3 Rx(double th);
Mat3 Ry(double th);
Mat3 Rz(double th);

// ---- vectors
Vec3 VecCopy(const Vec3& a);
Vec3 VecAdd(const Vec3& a, const Vec3& b);
Vec3 VecSub(const Vec3& a, const Vec3& b);
Vec3 VecNeg(const Vec3& a);
Vec3 VecScale(double s, const Vec3& a);
double VecDot(const Vec3& a, const Vec3& b);
Vec3 VecCross(const Vec3& a, const Vec3& b);
double VecNorm(const Vec3& a);
Vec3 VecUnit(const Vec3& a);  // a zero vector passes through unchanged
double VecDist(int i0, int i1, const double* a, const double* b);
double VecDist(const Vec3& a, const Vec3& b);  // the 0..2 case every caller uses

// ---- short arrays with an inclusive index range
void ArrCopy(int n, const double* a, double* out);                      // out[0..n] = a[0..n]
void ArrSub(int i0, int i1, const double* a, const double* b, double* out);  // out[k] = a[k]-b[k]

// ---- matrices
Mat3 MatCopy(const Mat3& A);
Mat3 MatTrans(const Mat3& A);
Mat3 MatMul(const Mat3& A, const Mat3& B);
Mat3 MatTMul(const Mat3& A, const Mat3& B);  // A^T * B
Vec3 MatVec(const Mat3& A, const Vec3& v);
Vec3 MatTVec(const Mat3& A, const Vec3& v);  // A^T * v
Mat3 MatRotZ(const Mat3& A, double th);      // A * Rz(th)

// ---- frames and distances
void FrameZYZ(const Vec3& a, const Vec3& b, const Vec3& c, double& phi, double& theta,
              double& psi);
// Distance of P from the line A + t*u (u unit).
void PntLineDist(const Vec3& P, const Vec3& A, const Vec3& u, double& d, double& t, Vec3& F);
// Closest points of the lines Ak + tk*uk: 1 skew, 2 parallel, 3 crossing in one plane.
int LineLineDist(const Vec3& A1, const Vec3& u1, const Vec3& A2, const Vec3& u2, double& d,
                 double& t1, double& t2, Vec3& C1, Vec3& C2);

// ---- matrix inversion (n x n, row-major, row stride lda)
// Returns the determinant; A is replaced by its inverse only when |det| > 1e-6.
double MatInv(int n, double* A, int lda);
// Allocation used for MatInv's work storage; a test can make it fail.
using MatInvAlloc = void* (*)(unsigned long bytes);
void set_MatInvAlloc(MatInvAlloc fn);  // nullptr restores malloc

}  // namespace gs
