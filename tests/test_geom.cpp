// Geometry kernel: vectors, matrices, z-y-z frames, point and line distances, and matrix
// inversion with its thresholds and storage failure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "base/hooks.h"
#include "fixture.h"
#include "geom/geom.h"

using namespace gs;
using gstest::ExpectMat;
using gstest::ExpectVec;
using gstest::g_exit;
using gstest::kExact;
using gstest::kRounding;
using gstest::RandomRotation;
using gstest::RecordExit;

TEST(Vectors, WorkedValues) {
  // A zero vector has no direction, so it must come back as zeros; dividing by its length would
  // give NaN.
  ExpectVec(VecUnit({0, 0, 0}), {0, 0, 0}, 0.0);
  ExpectVec(VecUnit({3, 0, 4}), {0.6, 0, 0.8}, kExact);
  ExpectVec(VecCross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0.0);
  EXPECT_DOUBLE_EQ(VecDot({1, 2, 3}, {4, 5, 6}), 32.0);
  double a[3] = {1, 2, 3}, b[3] = {4, 6, 3};
  // The two numbers are first and last index into the arrays. Differences 3, 4 and 0 give sqrt(9 +
  // 16 + 0) = 5.
  EXPECT_DOUBLE_EQ(VecDist(0, 2, a, b), 5.0);
}

TEST(Vectors, ArrSubTouchesOnlyItsRange) {
  // The -9 entries are markers: any that survive show that the subtraction did not write there.
  double a[4] = {5, 6, 7, 8}, b[4] = {1, 1, 1, 1}, out[4] = {-9, -9, -9, -9};
  // Both bounds are inclusive, so 0 and 1 write two entries, 5 - 1 = 4 and 6 - 1 = 5.
  ArrSub(0, 1, a, b, out);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(out[2], -9);
  EXPECT_EQ(out[3], -9);
  double c[4] = {0, 0, 0, 0};
  // The count argument is a last index, not a length: 2 copies entries 0 to 2 and leaves c[3] at
  // 0.
  ArrCopy(2, a, c);
  EXPECT_EQ(c[2], 7);
  EXPECT_EQ(c[3], 0);
}

TEST(Matrices, MatRotZOfIdentity) {
  Mat3 R = MatRotZ(MatIdentity(), PI / 2);
  ExpectVec(MatCol(R, 0), {0, 1, 0}, gstest::kNearExact);
  ExpectVec(MatCol(R, 1), {-1, 0, 0}, gstest::kNearExact);
  // The z column takes no part in a rotation about z, hence zero tolerance here; the other two
  // columns carry the rounding of cos(PI / 2), which is not exactly 0.
  ExpectVec(MatCol(R, 2), {0, 0, 1}, 0.0);
}

TEST(Matrices, ProductsAgreeWithTheirDefinitions) {
  std::mt19937 g(7);
  for (int k = 0; k < 200; k++) {
    Mat3 A = RandomRotation(g), B = RandomRotation(g);
    double th = std::uniform_real_distribution<double>(-4, 4)(g);
    ExpectMat(MatTMul(A, B), MatMul(MatTrans(A), B), kRounding);
    // Pins the order of the product: the z rotation is applied on the right of A, and Rz(th) * A
    // would generally differ.
    ExpectMat(MatRotZ(A, th), MatMul(A, Rz(th)), kRounding);
    Vec3 v{1.5, -2.0, 0.25};
    ExpectVec(MatTVec(A, v), MatVec(MatTrans(A), v), kRounding);
    // Rotations stay orthonormal under products and the inverse is the transpose.
    Mat3 C = MatRotZ(MatMul(A, B), th);
    ExpectMat(MatTMul(C, C), MatIdentity(), kRounding);
    EXPECT_NEAR(VecNorm(MatVec(C, v)), VecNorm(v), kRounding);
  }
}

// The three vectors are the columns of the rotation. When c points straight up or down, phi and
// psi turn about the same line and only their combination is determined, so phi is fixed at 0 and
// psi takes the rest.
TEST(Frames, FrameZYZWorkedValues) {
  struct Case {
    const char* name;
    Vec3 a, b, c;
    double phi, theta, psi;
  } cases[] = {
      {"identity", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 0, 0},
      {"upside down", {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, PI, 0},
  };
  for (const Case& c : cases) {
    double phi, theta, psi;
    FrameZYZ(c.a, c.b, c.c, phi, theta, psi);
    EXPECT_NEAR(phi, c.phi, gstest::kRounding) << c.name;
    EXPECT_NEAR(theta, c.theta, gstest::kRounding) << c.name;
    EXPECT_NEAR(psi, c.psi, gstest::kRounding) << c.name;
  }
  double phi, theta, psi;
  // These are the columns of Ry(pi/2), whose z axis lies along x, so phi comes from atan2(0, 1) =
  // 0.
  FrameZYZ({0, 0, -1}, {0, 1, 0}, {1, 0, 0}, phi, theta, psi);
  EXPECT_NEAR(phi, 0, gstest::kExact);
  EXPECT_NEAR(theta, std::acos(-1.0) / 2, gstest::kExact);
}

TEST(Frames, FrameZYZVerticalThresholdIsStrict) {
  // r exactly 1e-6 counts as a vertical z axis: phi is 0, not atan2(c.y, c.x) = pi/2.
  const double e = 1e-6;
  // The boundary is only hit if the horizontal length of c, sqrt(0 + e * e), rounds back to
  // exactly e.
  ASSERT_EQ(std::sqrt(e * e), e);
  const Vec3 c{0, e, std::sqrt(1 - e * e)};
  double phi, theta, psi;
  FrameZYZ({1, 0, 0}, VecCross(c, {1, 0, 0}), c, phi, theta, psi);
  EXPECT_EQ(phi, 0.0);
  EXPECT_NEAR(theta, 0.0, gstest::kRounding);
  // Twice the threshold is no longer vertical, so phi becomes atan2(2e, 0) = pi/2. The axis is
  // left unnormalized, being too long by only about 2e-12.
  FrameZYZ({1, 0, 0}, VecCross({0, 2 * e, 1}, {1, 0, 0}), {0, 2 * e, 1}, phi, theta, psi);
  EXPECT_NEAR(phi, PI / 2, gstest::kRounding);
}

TEST(Frames, FrameZYZRebuildsRandomRotations) {
  std::mt19937 g(11);
  for (int k = 0; k < 500; k++) {
    Mat3 R = RandomRotation(g);
    double phi, theta, psi;
    FrameZYZ(MatCol(R, 0), MatCol(R, 1), MatCol(R, 2), phi, theta, psi);
    // Compares the rebuilt matrix rather than the angles, since different angle triples can
    // describe the same rotation.
    ExpectMat(MatMul(MatMul(Rz(phi), Ry(theta)), Rz(psi)), R, gstest::kRounding);
  }
}

TEST(Distances, PntLineDist) {
  double d, t;
  Vec3 F;
  // A point on the line, where rounding could make the squared distance negative.
  Vec3 u = VecUnit({1, 1, 1});
  Vec3 P = VecScale(0.1, u);
  PntLineDist(P, {0, 0, 0}, u, d, t, F);
  EXPECT_GE(d, 0.0);
  // The root magnifies rounding: a residue of 1e-18 in the squared distance becomes 1e-9 in d, so
  // d needs a looser bound than the foot point F.
  EXPECT_NEAR(d, 0.0, gstest::kRootTol);
  ExpectVec(F, P, kRounding);
  PntLineDist({3, 4, 0}, {0, 0, 0}, {1, 0, 0}, d, t, F);
  EXPECT_DOUBLE_EQ(d, 4.0);
  EXPECT_DOUBLE_EQ(t, 3.0);
}

TEST(Distances, LineLineDistCodes) {
  double d, t1, t2;
  Vec3 C1, C2;
  // Parallel lines return 2. No closest pair is unique, so t1 is set to 0 and d is the gap between
  // the lines.
  EXPECT_EQ(LineLineDist({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 0, 0}, d, t1, t2, C1, C2), 2);
  EXPECT_EQ(t1, 0.0);
  EXPECT_DOUBLE_EQ(d, 2.0);
  // These lines cross at the origin and return 3, yet d is not 0: it is the distance between the
  // given points (1, 0, 0) and (0, 3, 0), sqrt(1 + 9).
  EXPECT_EQ(LineLineDist({1, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, 1, 0}, d, t1, t2, C1, C2), 3);
  EXPECT_DOUBLE_EQ(d, std::sqrt(10.0));
  EXPECT_EQ(LineLineDist({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, d, t1, t2, C1, C2), 1);
  EXPECT_DOUBLE_EQ(d, 1.0);
  EXPECT_EQ(t1, 0.0);
  EXPECT_EQ(t2, 0.0);
  ExpectVec(C1, {0, 0, 0}, 0.0);
  ExpectVec(C2, {0, 0, 1}, 0.0);
}

TEST(Distances, LineLineDistThresholdsAreStrict) {
  // |u1 x u2| and the spanned volume exactly 1e-7 count as skew lines.
  const double e = 1e-7;
  ASSERT_EQ(std::sqrt(e * e), e);
  // In the first case the cross product is (0, 0, e) and the volume 1 * e, so both sit on the
  // threshold and d = e / e = 1. In the second the cross product has length 1 and only the volume
  // is e.
  struct Case {
    const char* name;
    Vec3 A2, u2;
    double d;
  } cases[] = {
      {"nearly parallel", {0, 0, 1}, {std::sqrt(1 - e * e), e, 0}, 1.0},
      {"nearly crossing", {0, 0, e}, {0, 1, 0}, e},
  };
  for (const Case& c : cases) {
    double d, t1, t2;
    Vec3 C1, C2;
    EXPECT_EQ(LineLineDist({0, 0, 0}, {1, 0, 0}, c.A2, c.u2, d, t1, t2, C1, C2), 1) << c.name;
    EXPECT_NEAR(d, c.d, gstest::kExact) << c.name;
  }
}

TEST(Distances, LineLineDistPointsAreClosest) {
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int k = 0; k < 1000; k++) {
    Vec3 A1{u(g), u(g), u(g)}, A2{u(g), u(g), u(g)};
    Vec3 u1 = VecUnit({u(g), u(g), u(g)}), u2 = VecUnit({u(g), u(g), u(g)});
    double d, t1, t2;
    Vec3 C1, C2;
    // Stops the test on any other code, because the checks below rely on C1 and C2 being the
    // closest points.
    ASSERT_EQ(LineLineDist(A1, u1, A2, u2, d, t1, t2, C1, C2), 1);
    // The connecting segment is perpendicular to both lines and no nearby pair is closer.
    Vec3 w = VecSub(C2, C1);
    EXPECT_NEAR(VecDot(w, u1), 0.0, gstest::kThroughRoot);
    EXPECT_NEAR(VecDot(w, u2), 0.0, gstest::kThroughRoot);
    // Moves one end by 0.1 along its line while the other stays put. The 1e-9 slack absorbs
    // rounding, as the true increase is small when d is large.
    for (double e : {-0.1, 0.1}) {
      EXPECT_GE(VecDist(VecAdd(C1, VecScale(e, u1)), C2), d - 1e-9);
      EXPECT_GE(VecDist(C1, VecAdd(C2, VecScale(e, u2))), d - 1e-9);
    }
  }
}

// ---- matrix inversion

TEST(MatInv, WorkedValues) {
  struct Case {
    const char* name;
    double A[4], det, inv[4];
  } cases[] = {
      {"identity", {1, 0, 0, 1}, 1, {1, 0, 0, 1}},
      {"swap", {0, 1, 1, 0}, -1, {0, 1, 1, 0}},
      {"diagonal", {2, 0, 0, 4}, 8, {0.5, 0, 0, 0.25}},
  };
  // The reference is not const because MatInv writes the inverse over its input. The swap case
  // starts with a zero in the corner, so it needs a row exchange, which makes the determinant -1.
  for (Case& c : cases) {
    EXPECT_DOUBLE_EQ(MatInv(2, c.A, 2), c.det) << c.name;
    for (int k = 0; k < 4; k++) EXPECT_DOUBLE_EQ(c.A[k], c.inv[k]) << c.name << " " << k;
  }
}

TEST(MatInv, SmallDeterminantLeavesMatrixAlone) {
  double A[4] = {1e-4, 0, 0, 1e-3};
  gstest::ConsoleCapture cap;
  // The determinant 1e-4 * 1e-3 = 1e-7 is still returned, so callers must compare it with the 1e-6
  // bound to know whether A now holds the inverse. Nothing is printed in this case.
  EXPECT_NEAR(MatInv(2, A, 2), 1e-7, 1e-20);
  EXPECT_EQ(A[0], 1e-4);
  EXPECT_EQ(A[3], 1e-3);
  EXPECT_EQ(cap.text(), "");
}

TEST(MatInv, BoundsAreStrict) {
  gstest::ConsoleCapture cap;
  // A determinant of exactly 1e-6 is not inverted.
  double A[4] = {1e-3, 0, 0, 1e-3};
  EXPECT_EQ(MatInv(2, A, 2), 1e-6);
  EXPECT_EQ(A[0], 1e-3);
  // A pivot of exactly 1e-16 is still a pivot.
  double B[4] = {1e-16, 0, 0, 1e12};
  // The determinant 1e-16 * 1e12 = 1e-4 is above the bound, so only the pivot test could refuse
  // this matrix.
  EXPECT_NEAR(MatInv(2, B, 2), 1e-4, 1e-18);
  EXPECT_DOUBLE_EQ(B[0], 1e16);
  EXPECT_EQ(cap.text(), "");
}

TEST(MatInv, ZeroColumnReportsFailingPivot) {
  double A[4] = {0, 1, 0, 2};
  gstest::ConsoleCapture cap;
  EXPECT_EQ(MatInv(2, A, 2), 0.0);
  // The message gives the row and the pivot value, and unlike a merely small determinant this
  // failure is printed.
  EXPECT_EQ(cap.text(), "\n0 row =   0.000e+00, no inverse");
  EXPECT_EQ(A[1], 1.0);
}

TEST(MatInv, FailingPivotIsNamedByItsRowInA) {
  // Rows (1, 2), (2, 4): row 1 is the first pivot, so the second pivot, which
  // vanishes, sits in row 0.
  double A[4] = {1, 2, 2, 4};
  gstest::ConsoleCapture cap;
  EXPECT_EQ(MatInv(2, A, 2), 0.0);
  // Eliminating with row 1 leaves 2 - (1/2) * 4 = 0 in row 0, so the message says 0 although this
  // is the second step.
  EXPECT_EQ(cap.text(), "\n0 row =   0.000e+00, no inverse");
  EXPECT_EQ(A[3], 4.0);
}

TEST(MatInv, TiesKeepTheEarlierPivot) {
  // Rows (1, 2), (-1, 3): row 0 stays the first pivot row, so no sign change.
  double A[4] = {1, 2, -1, 3};
  EXPECT_DOUBLE_EQ(MatInv(2, A, 2), 5.0);
  // The inverse is (3, -2; 1, 1) / 5, so its first row is 0.6, -0.4.
  EXPECT_DOUBLE_EQ(A[0], 0.6);
  EXPECT_DOUBLE_EQ(A[1], -0.4);
}

TEST(MatInv, RandomFourByFourTimesMatrixIsIdentity) {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int k = 0; k < 500; k++) {
    double A[16], B[16];
    for (int i = 0; i < 16; i++) A[i] = B[i] = u(g);
    double det = MatInv(4, B, 4);
    // At or below this bound B still holds the original matrix, so the product would not be the
    // identity.
    if (std::fabs(det) <= 1e-6) continue;
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) {
        double s = 0;
        for (int l = 0; l < 4; l++) s += B[i * 4 + l] * A[l * 4 + j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, gstest::kThroughRoot);
      }
  }
}

namespace {
void* failing_alloc(unsigned long) {
  return nullptr;
}
}  // namespace

TEST(MatInv, StorageFailureEndsTheProgramWithStatusOne) {
  gstest::ConsoleCapture cap;
  set_MatInvAlloc(failing_alloc);
  // The recording hook lets MatInv return instead of ending the test program, so the status and
  // the message can be checked.
  set_ExitHook(RecordExit);
  double A[4] = {1, 0, 0, 1};
  MatInv(2, A, 2);
  // Both hooks outlive the call, so they are cleared here; a recording exit hook left in place
  // would keep StorageFailureReallyExits from seeing a real exit.
  set_ExitHook(nullptr);
  set_MatInvAlloc(nullptr);
  EXPECT_EQ(g_exit, 1);
  EXPECT_EQ(cap.text(), "memory overflow\n");
}

namespace {
// Runs in the child process of the death test, so the failing allocator needs no reset afterwards.
void invert_without_storage() {
  set_MatInvAlloc(failing_alloc);
  double A[4] = {1, 0, 0, 1};
  MatInv(2, A, 2);
}
}  // namespace

TEST(MatInv, StorageFailureReallyExits) {
  EXPECT_EXIT(invert_without_storage(), ::testing::ExitedWithCode(1), "");
}
