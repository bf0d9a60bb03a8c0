// Circle-edge contact: the rim error functions and gradients, the shared damped Newton search,
// the fingertip and link-body iterations, and the rim and disk drivers with their choices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "circle/circle.h"
#include "fixture.h"

using namespace gs;
using gstest::Columns;
using gstest::ExpectVec;
using gstest::kExact;
using gstest::kOnSurfaceTol;
using gstest::kRounding;

namespace {

constexpr double kNewtonTol =
    gs::kCircleConverged;  // what the iterations call converged (sum of |residuals|)

// Every redraw of the core, with the shown angle of the current link.
std::vector<double> g_shown;
void RecordRedraw() {
  g_shown.push_back(Ang.qqf[Mode.nFIN][Mode.mFIN]);
}

struct CircleTest : ::testing::Test {
  void SetUp() override {
    start_Model();
    Mode.nFIN = 2, Mode.mFIN = 3;
    g_shown.clear();
    set_RedrawHook(RecordRedraw);
  }
  void TearDown() override { set_RedrawHook(nullptr); }
};

// A rim that the fingertip first touches at q = 0.3, with a true tangency: the rim
// lies in the tip sphere's tangent plane there, and the tip moves towards it.
struct TipRim {
  double q = 0.3, aw = 30.0;
  Vec3 T, RW, RWG;
  Mat3 EWG;
  TipRim() {
    const Vec3 e{std::cos(q), std::sin(q), 0}, t{-std::sin(q), std::cos(q), 0}, z{0, 0, 1};
    const Vec3 NF = VecUnit(VecAdd(t, VecScale(0.3, z)));
    const Vec3 TW = VecUnit(VecCross(z, NF));
    const Vec3 PW = VecCross(NF, TW);
    EWG = Columns(PW, TW, VecCross(PW, TW));  // the touching point is at theta = 0
    T = VecScale(lFin, e);
    RW = VecAdd(T, VecScale(aFin, NF));
    RWG = VecSub(RW, VecScale(aw, PW));
  }
};

}  // namespace

// ---- error functions

TEST(CircleError, WorkedValues) {
  {
    const double pm[2] = {0.0, PI};
    Vec3 RF, NF, RW, NW, TW;
    double E[2];
    const double CErr =
        TipCircleContactErr2(pm, 5.0, {60, 0, 0}, MatIdentity(), RF, NF, RW, NW, TW, E);
    ExpectVec(RF, {50, 0, 0}, kExact);
    ExpectVec(RW, {55, 0, 0}, kRounding);
    ExpectVec(NF, {1, 0, 0}, kRounding);
    ExpectVec(NW, {-1, 0, 0}, kRounding);
    ExpectVec(TW, {0, -1, 0}, kRounding);
    EXPECT_NEAR(E[0], 0.0, kRounding);
    EXPECT_NEAR(E[1], 0.0, kRounding);
    EXPECT_NEAR(CErr, 0.0, kRounding);
  }
  {
    const double pm[4] = {0.0, 30.0, 0.0, -PI / 2};
    Vec3 RF, NF, RW, PW, TW;
    double E[4];
    const double CErr =
        CircleContactErr4(pm, 5.0, {30, 10, 0}, MatIdentity(), RF, NF, RW, PW, TW, E);
    ExpectVec(RF, {30, 5, 0}, kExact);
    ExpectVec(NF, {0, 1, 0}, kExact);
    ExpectVec(RW, {30, 5, 0}, kRounding);
    ExpectVec(PW, {0, -1, 0}, kRounding);
    ExpectVec(TW, {1, 0, 0}, kRounding);
    for (double e : E) EXPECT_NEAR(e, 0.0, kRounding);
    EXPECT_NEAR(CErr, 0.0, kRounding);
  }
}

TEST(CircleError, CoincidentTipCentreGivesZeroNormal) {
  const double pm[2] = {0.0, 0.0};
  Vec3 RF, NF, RW, NW, TW;
  double E[2];
  // Circle of radius 5 about (45, 0, 0): its theta = 0 point is the tip centre.
  TipCircleContactErr2(pm, 5.0, {45, 0, 0}, MatIdentity(), RF, NF, RW, NW, TW, E);
  ExpectVec(NF, {0, 0, 0}, 0.0);
  EXPECT_DOUBLE_EQ(E[0], -aFin);
}

TEST(CircleError, IgnoresTheThirdColumnAndCountsEvaluations) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int k = 0; k < 50; k++) {
    Mat3 E1 = MatMul(MatMul(Rz(u(g)), Ry(u(g))), Rx(u(g)));
    Mat3 E2 = E1;
    for (int i = 0; i < 3; i++) E2(i, 2) = u(g);
    const Vec3 C{u(g) * 30, u(g) * 30, u(g) * 30};
    const double p4[4] = {u(g), 40 * u(g), u(g), u(g)}, p2[2] = {u(g), u(g)};
    Vec3 a, b, c, d, e;
    double R1[4], R2[4];
    const long before = cntCircleErr;
    EXPECT_EQ(CircleContactErr4(p4, 20, C, E1, a, b, c, d, e, R1),
              CircleContactErr4(p4, 20, C, E2, a, b, c, d, e, R2));
    for (int j = 0; j < 4; j++) EXPECT_EQ(R1[j], R2[j]);
    EXPECT_EQ(TipCircleContactErr2(p2, 20, C, E1, a, b, c, d, e, R1),
              TipCircleContactErr2(p2, 20, C, E2, a, b, c, d, e, R2));
    EXPECT_EQ(cntCircleErr - before, 4);
  }
}

// ---- gradients: one full Newton step from near a solution must shrink the error
// quadratically; a wrong Jacobian or a wrong L scaling would not.

TEST(CircleGrad, NewtonStepConvergesQuadratically) {
  const TipRim r;
  {
    const double pm[2] = {r.q + 2e-4, -2e-4};
    double IEPN[2][2], dpm[2], dpmmax;
    Vec3 a, b, c, d, e;
    double E[2];
    const double before = TipCircleContactErr2(pm, r.aw, r.RWG, r.EWG, a, b, c, d, e, E);
    const long n0 = cntCircleErr;
    const double det = TipCircleContactGrad2(pm, r.aw, r.RWG, r.EWG, IEPN, dpm, dpmmax);
    EXPECT_EQ(cntCircleErr - n0, 3);
    EXPECT_GT(std::fabs(det), 0.01);
    EXPECT_DOUBLE_EQ(dpmmax, std::fmax(std::fabs(dpm[0]), std::fabs(dpm[1])));
    const double next[2] = {pm[0] - dpm[0], pm[1] - dpm[1]};
    const double after = TipCircleContactErr2(next, r.aw, r.RWG, r.EWG, a, b, c, d, e, E);
    EXPECT_LT(after, 1e-3 * before);
  }
  {
    // Link worked case, L iterated in units of 50.
    const double pmx[4] = {2e-4, 30.05 / 50.0, 2e-4, -PI / 2 + 2e-4};
    double IEPN[4][4], dpm[4], dpmmax;
    Vec3 a, b, c, d, e;
    double E[4];
    const double p[4] = {pmx[0], 50 * pmx[1], pmx[2], pmx[3]};
    const double before = CircleContactErr4(p, 5, {30, 10, 0}, MatIdentity(), a, b, c, d, e, E);
    const long n0 = cntCircleErr;
    CircleContactGrad4(pmx, 5, {30, 10, 0}, MatIdentity(), IEPN, dpm, dpmmax);
    EXPECT_EQ(cntCircleErr - n0, 5);
    const double q[4] = {pmx[0] - dpm[0], 50 * (pmx[1] - dpm[1]), pmx[2] - dpm[2], pmx[3] - dpm[3]};
    const double after = CircleContactErr4(q, 5, {30, 10, 0}, MatIdentity(), a, b, c, d, e, E);
    EXPECT_LT(after, 1e-3 * before);
    EXPECT_NEAR(q[1], 30.0, gstest::kMilliTol);
  }
}

// ---- the shared search, with a scripted problem on one or two unknowns

namespace {
struct Script {
  int N = 1;
  std::vector<double> errs;  // eval results in call order; the last repeats
  std::vector<double> dets;  // grad results in call order; the last repeats
  double dpm[2] = {1.0, 0.0};
  double dpmmax = 1.0;
  std::vector<std::vector<double>> evals, grads;
  std::vector<double> shown;  // p[0] of every trial
  int keeps = 0;
};
double SEval(void* c, const double* p) {
  Script& s = *static_cast<Script*>(c);
  s.evals.emplace_back(p, p + s.N);
  const size_t i = s.evals.size() - 1;
  return s.errs[i < s.errs.size() ? i : s.errs.size() - 1];
}
void SKeep(void* c) {
  static_cast<Script*>(c)->keeps++;
}
void SShow(void* c, const double* p) {
  static_cast<Script*>(c)->shown.push_back(p[0]);
}
double SGrad(void* c, const double* p, double* dpm, double& dpmmax) {
  Script& s = *static_cast<Script*>(c);
  s.grads.emplace_back(p, p + s.N);
  for (int j = 0; j < s.N; j++) dpm[j] = s.dpm[j];
  dpmmax = s.dpmmax;
  const size_t i = s.grads.size() - 1;
  return s.dets[i < s.dets.size() ? i : s.dets.size() - 1];
}
int RunScript(Script& s, const double* start, double* p, bool pure = false) {
  const NewtonSteps st{s.N, &s, SEval, SKeep, SShow, SGrad, pure};
  return NewtonSearch(st, start, p);
}
}  // namespace

TEST(NewtonSearch, ConvergedStartIsTheAnswer) {
  Script s;
  s.errs = {9.9e-8};
  s.dets = {1.0};
  const double start[1] = {0.7};
  double p[1];
  EXPECT_EQ(RunScript(s, start, p), 1);
  EXPECT_EQ(p[0], 0.7);
  EXPECT_TRUE(s.grads.empty());
  EXPECT_TRUE(s.shown.empty());
  EXPECT_EQ(s.keeps, 1);
}

TEST(NewtonSearch, StopRulesOfTheJacobian) {
  // Every trial fails, so each Jacobian is followed by six trials.
  struct Case {
    const char* name;
    std::vector<double> dets;
    size_t grads, trials;
  } cases[] = {
      {"det exactly 0.01 goes on", {0.01, 0.001}, 2, 6},
      {"det just below 0.01 stops", {0.0099999999}, 1, 0},
      {"negative det alone goes on", {-0.02, 0.0}, 2, 6},
      {"sign change stops", {0.5, -0.5}, 2, 6},
      {"sign change the other way", {-0.5, 0.5}, 2, 6},
      {"a hundred Jacobians at most", {1.0}, 99, 98 * 6},
  };
  for (const Case& c : cases) {
    Script s;
    s.errs = {2e-7, 3e-7};  // small, but not converged, and never falling
    s.dets = c.dets;
    const double start[1] = {0.2};
    double p[1] = {-9};
    EXPECT_EQ(RunScript(s, start, p), 0) << c.name;
    EXPECT_EQ(s.grads.size(), c.grads) << c.name;
    EXPECT_EQ(s.shown.size(), c.trials) << c.name;
    EXPECT_EQ(p[0], 0.2) << c.name;  // the best point is still the start
  }
}

TEST(NewtonSearch, StuckPureSearchShowsEveryRoundEvaluatingOne) {
  // A search that depends on the point alone and never moves: the same trials as the full
  // hundred Jacobians are shown, in the same order, from one Jacobian and one round.
  Script full, pure;
  full.errs = pure.errs = {2e-7, 3e-7};
  full.dets = pure.dets = {1.0};
  const double start[1] = {0.2};
  double pf[1], pp[1];
  EXPECT_EQ(RunScript(full, start, pf), 0);
  EXPECT_EQ(RunScript(pure, start, pp, true), 0);
  EXPECT_EQ(pure.shown, full.shown);
  EXPECT_EQ(pp[0], pf[0]);
  EXPECT_EQ(pure.grads.size(), 1u);
  EXPECT_EQ(pure.evals.size(), 7u);  // the start and one round's six trials
  EXPECT_EQ(full.evals.size(), 1u + 98u * 6u);
}

TEST(NewtonSearch, FirstStepIsCappedAtOneTenth) {
  struct Case {
    const char* name;
    double dpm0, dpm1, dpmmax, move0, move1;
  } cases[] = {
      {"largest component becomes 0.1", 0.5, -0.25, 0.5, 0.1, -0.05},
      {"small steps are taken whole", 0.05, 0.02, 0.05, 0.05, 0.02},
      {"exactly at the cap", -0.1, 0.04, 0.1, -0.1, 0.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s;
    s.N = 2;
    s.errs = {1.0, 1e-9};
    s.dets = {1.0};
    s.dpm[0] = c.dpm0, s.dpm[1] = c.dpm1, s.dpmmax = c.dpmmax;
    const double start[2] = {0.3, 1.0};
    double p[2];
    EXPECT_EQ(RunScript(s, start, p), 1);
    ASSERT_EQ(s.evals.size(), 2u);
    EXPECT_NEAR(s.evals[1][0], 0.3 - c.move0, kExact);
    EXPECT_NEAR(s.evals[1][1], 1.0 - c.move1, kExact);
    EXPECT_EQ(p[0], s.evals[1][0]);
  }
}

TEST(NewtonSearch, SixthFailureSinceTheJacobianBuildsANewOne) {
  Script s;
  // start, fail, accept, accept, then five failures (six in all), then converge.
  s.errs = {1.0, 2.0, 0.5, 0.4, 0.6, 0.6, 0.6, 0.6, 0.6, 1e-8};
  s.dets = {1.0};
  const double start[1] = {1.0};
  double p[1];
  EXPECT_EQ(RunScript(s, start, p), 1);
  const double h = 0.1, pm1 = 1.0 - 2 * h / 20;  // two accepted steps of h/20
  const std::vector<double> expect = {1.0 - h,          1.0 - h / 20,    pm1,
                                      pm1 - h / 20,     pm1 - h / 400,   pm1 - h / 8000,
                                      pm1 - h / 160000, pm1 - h / 3.2e6, pm1 - h};
  ASSERT_EQ(s.shown.size(), expect.size());
  for (size_t i = 0; i < expect.size(); i++)
    EXPECT_NEAR(s.shown[i], expect[i], gstest::kBitTol) << i;
  ASSERT_EQ(s.grads.size(), 2u);
  EXPECT_NEAR(s.grads[1][0], pm1, gstest::kBitTol);  // the new Jacobian is built at the best point
  EXPECT_EQ(p[0], s.shown.back());
  EXPECT_EQ(s.keeps, 4);  // start, two accepts, convergence
}

TEST(NewtonSearch, ZeroStepStopsWithoutNaN) {
  Script s;
  s.errs = {1.0};
  s.dets = {1.0};
  s.dpm[0] = 0.0, s.dpmmax = 0.0;
  const double start[1] = {0.4};
  double p[1];
  EXPECT_EQ(RunScript(s, start, p), 0);
  EXPECT_EQ(p[0], 0.4);
  EXPECT_TRUE(s.shown.empty());
}

// ---- fingertip iteration

TEST_F(CircleTest, TipNewtonFindsTheFirstTouch) {
  const TipRim r;
  sgnTrace = 1;
  const double pm0[2] = {5.0, -0.1};  // q is ignored; theta starts at pm0[1] + 0.1
  double qc, pm[2];
  Vec3 RC, NF, NW, TW;
  gstest::ConsoleCapture cap;
  EXPECT_EQ(FinTipCircleNewton2('U', pm0, r.RWG, r.aw, r.EWG, qc, RC, NF, NW, TW, pm), 1);
  EXPECT_EQ(sgnTrace, 0);
  EXPECT_NEAR(qc, r.q, gstest::kAngleSearchTol);
  EXPECT_EQ(pm[0], qc);
  EXPECT_EQ(Ang.qqf[2][3], qc);
  ExpectVec(RC, r.RW, gstest::kContactTol);
  const Vec3 T{lFin * std::cos(qc), lFin * std::sin(qc), 0};
  EXPECT_NEAR(VecDist(RC, T), aFin, kNewtonTol);
  ExpectVec(NF, VecUnit(VecSub(RC, T)), kRounding);
  ExpectVec(NW, VecNeg(NF), 0.0);
  EXPECT_NEAR(VecDot(TW, NF), 0.0, gstest::kRootTol);

  // Every trial is shown and printed: one redraw and one line pair each.
  const std::string text = cap.text();
  ASSERT_FALSE(g_shown.empty());
  size_t lines = 0;
  for (size_t at = text.find("〓描画Newton2()3"); at != std::string::npos;
       at = text.find("〓描画Newton2()3", at + 1))
    lines++;
  EXPECT_EQ(lines, g_shown.size());
  char first[128];
  std::snprintf(first, sizeof first, "\n〓描画Newton2()3 qqf[n=2][]=( %7.4f %7.4f %7.4f)",
                Ang.qqf[2][1], Ang.qqf[2][2], g_shown[0]);
  EXPECT_EQ(text.rfind(first, 0), 0u) << text.substr(0, 80);
  EXPECT_NEAR(g_shown[0], -0.1, 0.1 + 1e-12);  // the first step moves q by 0.1 at most
}

TEST_F(CircleTest, TipNewtonIgnoresTheStartAngleAndTheLetter) {
  const TipRim r;
  double qa, qb, pa[2], pb[2];
  Vec3 Ra, Rb, N1, N2, W1, W2;
  const double s1[2] = {0.0, 0.4}, s2[2] = {2.5, 0.4};
  FinTipCircleNewton2('L', s1, r.RWG, r.aw, r.EWG, qa, Ra, N1, W1, W1, pa);
  const std::vector<double> trail = g_shown;
  g_shown.clear();
  FinTipCircleNewton2('U', s2, r.RWG, r.aw, r.EWG, qb, Rb, N2, W2, W2, pb);
  EXPECT_EQ(qa, qb);
  EXPECT_EQ(pa[1], pb[1]);
  EXPECT_EQ(VecDist(Ra, Rb), 0.0);
  EXPECT_EQ(trail, g_shown);
}

TEST_F(CircleTest, TipNewtonWithoutContactKeepsTheLastTrial) {
  // A rim far out of reach: the error cannot reach 0.
  const double pm0[2] = {0.0, 0.0};
  double qc = 99, pm[2];
  Vec3 RC, NF, NW, TW;
  Ang.qqf[2][3] = 0.77;
  EXPECT_EQ(
      FinTipCircleNewton2('L', pm0, {300, 0, 40}, 20.0, MatIdentity(), qc, RC, NF, NW, TW, pm), 0);
  EXPECT_TRUE(std::isfinite(qc));
  EXPECT_EQ(qc, pm[0]);
  if (g_shown.empty())
    EXPECT_EQ(Ang.qqf[2][3], 0.77);
  else
    EXPECT_EQ(Ang.qqf[2][3], g_shown.back());
}

// ---- link-body iteration

TEST(LinkFootClass, DistanceClasses) {
  const struct {
    const char* name;
    double L;
    int code;
  } cases[] = {
      {"behind the joint", -0.001, -1},
      {"at the joint", 0.0, 1},
      {"at the link's end", 50.0, 1},
      {"just beyond the link", 50.001, 2},
      {"at lFin + aFin", 55.0, 2},
      {"just beyond lFin + aFin", 55.001, 3},
      {"at 2 lFin", 100.0, 3},
      {"at 2 lFin + aFin", 105.0, 4},
      {"beyond 2 lFin + aFin", 105.5, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkFootClass(c.L), c.code) << c.name;
}

TEST_F(CircleTest, LinkNewtonConvergedStartAndPerturbedStart) {
  struct Case {
    const char* name;
    double pm0[4];
    bool trials;
  } cases[] = {
      {"start on the contact", {0.0, 30.0, 0.0, -PI / 2}, false},
      {"start nearby", {0.1, 27.0, 0.05, -1.4}, true},
  };
  for (const Case& c : cases) {
    g_shown.clear();
    Ang.qqf[2][3] = 0.9;
    double qc, L, pm[4];
    Vec3 RC, NF, PW, TW;
    EXPECT_EQ(FinCircleNewton4(c.pm0, {30, 10, 0}, 5.0, MatIdentity(), qc, L, RC, NF, PW, TW, pm),
              1)
        << c.name;
    EXPECT_EQ(!g_shown.empty(), c.trials) << c.name;
    EXPECT_NEAR(qc, 0.0, gstest::kRootTol) << c.name;
    EXPECT_NEAR(L, 30.0, gstest::kOnSurfaceTol) << c.name;
    EXPECT_EQ(pm[1], L) << c.name;  // handed back in length units
    EXPECT_EQ(Ang.qqf[2][3], qc) << c.name;
    ExpectVec(RC, {30, 5, 0}, gstest::kOnSurfaceTol);
    ExpectVec(NF, {0, 1, 0}, gstest::kOnSurfaceTol);
  }
}

// ---- drivers

TEST_F(CircleTest, ContabilityCases) {
  struct Case {
    const char* name;
    Mat3 EWG;
    Vec3 RWG;
    double aw;
    char verdict;
    double A[4], B[4];
  };
  const Vec3 v{0, std::sqrt(1 - 0.0025), 0.05};
  const Mat3 tilt = Columns({1, 0, 0}, v, VecCross({1, 0, 0}, v));
  const Mat3 xz = Columns({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
  const double b3 = std::acos(-0.25), h = std::atan2(1.0, 0.0);
  const Case cases[] = {
      {"plane parallel, off the planes", MatIdentity(), {60, 40, 2}, 50, 'N', {}, {}},
      {"plane parallel, in z = 0", MatIdentity(), {60, 40, 0}, 50, 'N', {}, {}},
      {"plane parallel, in z = aFin", MatIdentity(), {60, 40, aFin}, 50, 'N', {}, {}},
      {"z from 1 to 3 between planes", tilt, {60, 40, 2}, 20, 'N', {}, {}},
      {"crossed by z = 0 only",
       tilt,
       {60, 40, 0},
       50,
       'Y',
       {std::atan2(40, 110), std::hypot(110, 40), 0, 0},
       {std::atan2(40, 10), std::hypot(10, 40), 0, PI}},
      // All crossings at azimuth 0: the tie goes to the last plane, z = -aFin.
      {"tie between planes",
       xz,
       {60, 0, 0},
       20,
       'Y',
       {0, 60 + 20 * std::cos(h - b3), 0, h - b3},
       {0, 60 + 20 * std::cos(h + b3), 0, h + b3 - PI2}},
  };
  for (const Case& c : cases) {
    WLink.EWG = c.EWG;
    double rec[2][4];
    EXPECT_EQ(LinkCircleContability(c.RWG, c.aw, {0, 0, 1}, PIH, rec), c.verdict) << c.name;
    for (int j = 0; j < 4; j++) {
      const double a = c.verdict == 'N' ? 1000.0 : c.A[j], b = c.verdict == 'N' ? 1000.0 : c.B[j];
      EXPECT_NEAR(rec[0][j], a, gstest::kRounding) << c.name << " A" << j;
      EXPECT_NEAR(rec[1][j], b, gstest::kRounding) << c.name << " B" << j;
    }
  }
}

TEST(CircleChoice, LinkRuns) {
  const struct {
    const char* name;
    int solC[2];
    double qc[2];
    int k;
  } cases[] = {
      {"first turned too far back", {1, 1}, {-1.6, 0.3}, 1},
      {"first smaller", {1, 1}, {0.2, 0.5}, 0},
      {"second smaller", {1, 1}, {0.5, 0.2}, 1},
      {"tie: the second", {1, 1}, {0.5, 0.5}, 1},
      {"first behind the joint", {-1, 1}, {0.1, 0.3}, 1},
      {"beyond the link is still a solution", {3, 1}, {0.1, 0.2}, 0},
      {"neither converged", {0, 0}, {0.1, 0.2}, -1},
      {"the only one turned too far back", {1, 0}, {-1.6, 0.0}, -1},
      {"exactly -PIH is kept", {1, 0}, {-PIH, 0.0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PickLinkRun(c.solC, c.qc), c.k) << c.name;
}

TEST(CircleChoice, TipCandidates) {
  const struct {
    const char* name;
    bool f1, f2;
    double q1, q2;
    int k, ok;
  } cases[] = {
      {"none found, first smaller", false, false, 0.2, 0.5, 1, 0},
      {"none found, second smaller", false, false, 0.5, 0.2, 2, 0},
      {"none found, equal angles", false, false, 0.3, 0.3, 2, 0},
      {"only the first found", true, false, 0.9, 0.1, 1, 1},
      {"only the second found", false, true, 0.1, 0.9, 2, 1},
      {"both, first turned back", true, true, -2.0, 0.5, 2, 1},
      {"both, first smaller", true, true, 0.2, 0.5, 1, 1},
      {"both, second smaller", true, true, 0.5, 0.2, 2, 1},
      {"both, second turned back", true, true, 0.5, -2.0, 1, 1},
      {"both, equal angles", true, true, 0.4, 0.4, 1, 1},
      {"both, first exactly -PIH", true, true, -PIH, 0.5, 2, 1},
      {"both turned back", true, true, -2.0, -3.0, 1, 1},
  };
  for (const auto& c : cases) {
    int ok = -1;
    EXPECT_EQ(ChooseTwo(c.f1, c.f2, c.q1, c.q2, &ok), c.k) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

TEST_F(CircleTest, TipDiskCases) {
  // Face normal (1, 0, 0) through x = 25: the tip centre meets x = 30 at +-0.9273, of
  // which only the second lies over the disk.
  const Mat3 low = Columns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});  // axis -x: lower normal +x
  const Mat3 up = Columns({0, 0, -1}, {0, 1, 0}, {1, 0, 0});   // axis +x: upper normal +x
  const double b = std::acos(0.6);
  struct Case {
    const char* name;
    char letter;
    Vec3 RWG;
    Mat3 EWG;
    double aw;
    int sol;
    double qc;
    Vec3 RC;
  } cases[] = {
      {"second angle on the lower disk", 'L', {25, -40, 0}, low, 50, 1, -b, {25, -40, 0}},
      {"the same face as an upper disk", 'U', {25 - 100, -40, 0}, up, 50, 1, -b, {25, -40, 0}},
      {"both over a wide disk: smaller", 'L', {25, -40, 0}, low, 90, 1, -b, {25, -40, 0}},
      {"neither: first angle, no contact", 'L', {25, 0, 0}, low, 10, 0, b, {25, 40, 0}},
  };
  for (const Case& c : cases) {
    double qc = 7;
    Vec3 RC, NF, NW;
    EXPECT_EQ(TipDiskCont(c.letter, c.RWG, c.aw, c.EWG, qc, RC, NF, NW), c.sol) << c.name;
    EXPECT_NEAR(qc, c.qc, gstest::kRounding) << c.name;
    ExpectVec(RC, c.RC, gstest::kRounding);
    ExpectVec(NW, {1, 0, 0}, kExact);
    ExpectVec(NF, {-1, 0, 0}, kExact);
  }
  // Faces parallel to the link plane: out of reach, or 0/0 in the link plane itself.
  for (double z : {30.0, aFin}) {
    double qc = 7;
    Vec3 RC{1, 2, 3}, NF{1, 2, 3}, NW{1, 2, 3};
    EXPECT_EQ(TipDiskCont('L', {10, 10, z}, 50, MatIdentity(), qc, RC, NF, NW), 0) << z;
    EXPECT_EQ(qc, 7.0);
    ExpectVec(RC, {1, 2, 3}, 0.0);
    ExpectVec(NW, {1, 2, 3}, 0.0);
  }
}

TEST_F(CircleTest, TipRimFromTwoStarts) {
  const TipRim r;
  const double start[2][2] = {{0.0, -0.1}, {0.0, 2.0}};
  double qc, pm[2];
  Vec3 RC, NF, NW;
  EXPECT_EQ(FinTipCircleContact1('L', start, r.RWG, r.aw, r.EWG, qc, RC, NF, NW, pm), 1);
  EXPECT_NEAR(qc, r.q, gstest::kAngleSearchTol);
  ExpectVec(NW, VecNeg(NF), 0.0);
  EXPECT_NEAR(VecDist(RC, {lFin * std::cos(qc), lFin * std::sin(qc), 0}), aFin, kNewtonTol);
}

TEST_F(CircleTest, LinkRimDriverOnTheWorkedCircle) {
  // The circle of the link worked case, from two start groups near its contact.
  WLink.EWG = MatIdentity();
  const Vec3 RWG{30, 10, 0};
  double rec[2][4] = {{0.1, 27, 0, -1.4}, {0.05, 31, 0, -1.7}};
  double qc, LL1, pm[4];
  Vec3 RC, NF, NW;
  EXPECT_EQ(FinLinkCircleContact1(rec, RWG, 5.0, MatIdentity(), qc, LL1, RC, NF, NW, pm), 1);
  EXPECT_NEAR(qc, 0.0, gstest::kRootTol);
  EXPECT_NEAR(LL1, 30.0, gstest::kOnSurfaceTol);
  ExpectVec(NW, VecNeg(NF), 0.0);
  ExpectVec(RC, {30, 5, 0}, kOnSurfaceTol);
}

// ---- where a rim is first touched

// The two faces that meet at a rim: the work normal must lie between their normals.
TEST(RimFirstTouch, ContactFromOutside) {
  const Mat3 E = MatIdentity();  // rim in the xy plane, axis +z; theta = 0 points along +x
  const double alpha = std::atan2(50.0, 100.0);
  const RimFaces bottom{{0, 0, 0}, 50, E, -1.0, 0.0}, top{{0, 0, 100}, 50, E, 1.0, 0.0};
  const RimFaces cone{{0, 0, 0}, 50, E, -1.0, alpha};
  const Vec3 side{1, 0, 0}, up{0, 0, 1}, down{0, 0, -1}, in{-1, 0, 0};
  const Vec3 slant{std::cos(alpha), 0, std::sin(alpha)};  // the cone surface's normal there
  auto mix = [](const Vec3& a, const Vec3& b, double t) {
    return VecUnit(VecAdd(VecScale(1 - t, a), VecScale(t, b)));
  };
  const struct {
    const char* name;
    const RimFaces* rim;
    Vec3 NW;
    bool outside;
  } cases[] = {
      {"bottom rim, side normal", &bottom, side, true},
      {"bottom rim, disk normal", &bottom, down, true},
      {"bottom rim, between the two", &bottom, mix(side, down, 0.5), true},
      {"bottom rim, from above the disk (inside)", &bottom, up, false},
      {"bottom rim, from the axis side (inside)", &bottom, mix(in, down, 0.3), false},
      {"top rim, between side and top", &top, mix(side, up, 0.7), true},
      {"top rim, from below (inside)", &top, mix(side, down, 0.2), false},
      {"cone rim, between slant and base", &cone, mix(slant, down, 0.5), true},
      {"cone rim, the slant's own normal", &cone, slant, true},
      {"cone rim, above the slant (inside)", &cone, mix(slant, up, 0.5), false},
      {"cone rim, radial is inside the angle", &cone, side, true},
  };
  for (const auto& c : cases) EXPECT_EQ(RimFromOutside(*c.rim, 0.0, c.NW), c.outside) << c.name;
  // Turned to another rim point the radial direction turns with it.
  EXPECT_TRUE(RimFromOutside(bottom, PI / 2, {0, 1, 0}));
  EXPECT_FALSE(RimFromOutside(bottom, PI / 2, {0, -1, 0}));
}

// Random rims: a start of the link body is a touch of the rim by the link at its angle, and
// no rim point lies within the link's reach a little earlier; the same for the fingertip.
TEST(RimFirstTouch, StartsAreFirstTouches) {
  start_Model();
  std::mt19937 g(77);
  std::uniform_real_distribution<double> U(-1, 1);
  int links = 0, tips = 0;
  for (int k = 0; k < 400; k++) {
    Vec3 z{U(g), U(g), U(g)};
    if (VecNorm(z) < 0.2) continue;
    z = VecUnit(z);
    const Vec3 x = VecUnit(VecCross(z, {0.3, 0.5, 0.7}));
    const RimFaces r{{40 * U(g), 40 + 30 * U(g), 15 * U(g)},
                     20 + 15 * (U(g) + 1),
                     Columns(x, VecCross(z, x), z),
                     -1.0,
                     0.0};
    auto rimAt = [&](double th) {
      return VecAdd(r.C, VecScale(r.a, VecAdd(VecScale(std::cos(th), x),
                                              VecScale(std::sin(th), VecCross(z, x)))));
    };
    // Smallest distance of the rim from the link's axis segment [0, reach] or the tip centre.
    auto gap = [&](double q, bool tip) {
      const Vec3 e{std::cos(q), std::sin(q), 0};
      double best = 1e300;
      for (int i = 0; i < 3600; i++) {
        const Vec3 P = rimAt(PI2 * i / 3600);
        const double t = tip ? lFin : std::fmin(std::fmax(VecDot(P, e), 0.0), lFin);
        best = std::fmin(best, VecDist(P, VecScale(t, e)) - aFin);
      }
      return best;
    };
    double st[4];
    if (RimLinkStart(r, 0.0, lFin, PI, st)) {
      links++;
      const Vec3 e{std::cos(st[0]), std::sin(st[0]), 0};
      const Vec3 nf{-std::sin(st[0]) * std::cos(st[2]), std::cos(st[0]) * std::cos(st[2]),
                    std::sin(st[2])};
      ExpectVec(VecAdd(VecScale(st[1], e), VecScale(aFin, nf)), rimAt(st[3]),
                gstest::kOnSurfaceTol);
      EXPECT_GE(st[0], 0.0);
      EXPECT_LE(st[1], lFin);
      if (st[0] > 2e-3) {
        EXPECT_GT(gap(st[0] - 2e-3, false), 0.0) << "rim " << k;
      }
    }
    double s2[2];
    if (RimTipStart(r, 0.0, PI, s2)) {
      tips++;
      EXPECT_NEAR(VecDist(rimAt(s2[1]), VecScale(lFin, Vec3{std::cos(s2[0]), std::sin(s2[0]), 0})),
                  aFin, gstest::kOnSurfaceTol);
      if (s2[0] > 2e-3) {
        EXPECT_GT(gap(s2[0] - 2e-3, true), 0.0) << "rim " << k;
      }
    }
  }
  EXPECT_GT(links, 40);
  EXPECT_GT(tips, 20);
}

// The same direction in (-pi, pi]; a disk whose touching angle comes out below -pi is
// reported at that direction, not 2 pi further back.
TEST_F(CircleTest, TipDiskAnglesAreWrapped) {
  EXPECT_NEAR(WrapAngle(-4.5), -4.5 + PI2, gstest::kExact);
  EXPECT_NEAR(WrapAngle(3.5), 3.5 - PI2, gstest::kExact);
  EXPECT_EQ(WrapAngle(0.25), 0.25);
  // The face normal n (of the lower disk, n = -axis) lies along -2.5 rad; the tip meets the
  // offset plane at -2.5 +- 2.2, and only the second angle (-4.7, that is 1.583) lies over
  // the disk, which is centred where the tip then is.
  const double al = -2.5, be = 2.2, q2 = al - be;
  const Vec3 n{std::cos(al), std::sin(al), 0};
  const Vec3 T2 = VecScale(lFin, Vec3{std::cos(q2), std::sin(q2), 0});
  const Vec3 Cf = VecSub(T2, VecScale(aFin, n));
  const Mat3 E = Columns({0, 0, 1}, VecCross(VecNeg(n), {0, 0, 1}), VecNeg(n));
  double qc = 0;
  Vec3 RC, NF, NW;
  ASSERT_EQ(TipDiskCont('L', Cf, 30.0, E, qc, RC, NF, NW), 1);
  EXPECT_NEAR(qc, WrapAngle(q2), gstest::kRounding);
  EXPECT_GT(qc, -PIH);
  ExpectVec(RC, VecSub(T2, VecScale(aFin, n)),
            gstest::kThroughRoot);  // the angle from acos: a few 1e-9 mm
}
