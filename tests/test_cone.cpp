// Cone contact: the conical-surface solvers on fixtures built backwards from a
// chosen contact, the reachability test, the dispatcher's routing and console
// lines, and contact properties over random cone poses through the planner.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "app/model_state.h"
#include "contact/ball_sweep.h"
#include "contact/contact.h"
#include "contact/first_touch.h"
#include "fixture.h"
#include "reference/reference.h"

using namespace gs;
using gstest::CountRedraw;
using gstest::ExpectVec;
using gstest::g_redraws;
using gstest::kRounding;
using gstest::kUnitTol;
using gstest::LinkDir;
using gstest::RandomRotation;

namespace {

constexpr double kAngleTol = gstest::kRounding;  // angles from closed forms (rad)
using gstest::kContactTol;
using gstest::kRootTol;
constexpr double kExactish = gstest::kExact;  // one product with the identity
constexpr double hCone = 100.0, aCone = 50.0;
const double alpha = std::atan2(aCone, hCone);

// A cone seen from a link frame, built backwards from a chosen contact: in the
// cone's own frame (base centre at 0, axis z) the contact P sits at height zc and
// azimuth phi with outward normal N; the finger element touches it with its axis
// along e (in the tangent plane), and the link frame is chosen so that e is the
// link direction at the angle q.
struct Fixture {
  Vec3 RWG;
  Mat3 EWG;
  Vec3 P, N;  // the chosen contact and the cone's outward normal there, link frame
};

struct ConeFrame {
  Vec3 P, N, g, w;  // contact, outward normal, generator to the apex, circumferential
};

ConeFrame ConeAt(double zc, double phi) {
  const double sa = std::sin(alpha), ca = std::cos(alpha), ta = std::tan(alpha);
  const Vec3 d{std::cos(phi), std::sin(phi), 0.0}, z{0, 0, 1};
  ConeFrame c;
  c.P = VecAdd(VecScale((hCone - zc) * ta, d), VecScale(zc, z));
  c.N = VecAdd(VecScale(ca, d), VecScale(sa, z));
  c.g = VecAdd(VecScale(-sa, d), VecScale(ca, z));
  c.w = VecCross(c.N, c.g);
  return c;
}

// Link frame with origin O whose link direction at angle q is e and joint axis Z.
Fixture InLinkFrame(const ConeFrame& c, const Vec3& O, const Vec3& e, const Vec3& Z, double q) {
  const Vec3 Yq = VecCross(Z, e);  // the direction the link moves in
  const Vec3 X = VecSub(VecScale(std::cos(q), e), VecScale(std::sin(q), Yq));
  const Vec3 Y = VecAdd(VecScale(std::sin(q), e), VecScale(std::cos(q), Yq));
  const Mat3 IL = MatRows(X, Y, Z);  // cone frame -> link frame
  Fixture f;
  f.RWG = MatVec(IL, VecNeg(O));
  f.EWG = IL;
  f.P = MatVec(IL, VecSub(c.P, O));
  f.N = MatVec(IL, c.N);
  return f;
}

// The link body tangent at its foot L1, its axis turned by beta from the generator
// in the tangent plane. gamma turns the joint axis about the link: -pi/2 puts the
// contact normal in the link plane on the leading side, +pi/2 on the trailing side.
Fixture LinkTangency(double q, double L1, double zc, double phi, double beta, double gamma = -PIH) {
  const ConeFrame c = ConeAt(zc, phi);
  const Vec3 e = VecAdd(VecScale(std::cos(beta), c.g), VecScale(std::sin(beta), c.w));
  const Vec3 F = VecAdd(c.P, VecScale(aFin, c.N));
  const Vec3 O = VecSub(F, VecScale(L1, e));
  const Vec3 Z =
      VecAdd(VecScale(std::cos(gamma), c.N), VecScale(std::sin(gamma), VecCross(e, c.N)));
  return InLinkFrame(c, O, e, Z, q);
}

// The fingertip centre lFin*e at angle q, e in the tangent plane, moving into the cone.
Fixture TipOnCone(double q, double zc, double phi, double beta) {
  const ConeFrame c = ConeAt(zc, phi);
  const Vec3 e = VecAdd(VecScale(std::cos(beta), c.g), VecScale(std::sin(beta), c.w));
  const Vec3 T = VecAdd(c.P, VecScale(aFin, c.N));
  const Vec3 O = VecSub(T, VecScale(lFin, e));
  return InLinkFrame(c, O, e, VecCross(c.N, e), q);
}

struct LinkOut {
  int sol;
  double qc, L1;
  Vec3 RC, NF, NW;
};
LinkOut RunLink(const Fixture& f) {
  LinkOut o{};
  o.sol = FinLinkConeContact(f.RWG, hCone, aCone, alpha, f.EWG, o.qc, o.L1, o.RC, o.NF, o.NW);
  return o;
}

// ---------------------------------------------------------------- link body

// The foot distance decides the code; the bound between 3 and 4 is 2 lFin + aFin.
TEST(FinLinkConeContact, CodeByFootDistance) {
  struct Row {
    const char* name;
    double L1;
    int sol;
  } rows[] = {
      {"on the link", 30.0, 1},    {"at the joint", 0.5, 1},  {"at lFin", 50.0, 1},
      {"code 2", 52.0, 2},         {"at lFin+aFin", 55.0, 2}, {"code 3", 80.0, 3},
      {"at 2lFin+aFin", 105.0, 3}, {"code 4", 105.1, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double q = 0.4;
    const Fixture f = LinkTangency(q, r.L1, 40.0, 0.3, 0.2);
    const LinkOut o = RunLink(f);
    EXPECT_EQ(o.sol, r.sol);
    EXPECT_NEAR(o.qc, q, kAngleTol);
    EXPECT_NEAR(o.L1, r.L1, gstest::kThroughRoot);
    ExpectVec(o.RC, f.P, gstest::kThroughRoot);
    ExpectVec(o.NF, VecNeg(f.N), kRounding);
    ExpectVec(o.NW, f.N, kRounding);
  }
}

// Where on the cone the tangency lies, and on which side of the link.
TEST(FinLinkConeContact, SurfaceRangeAndTrailingSide) {
  struct Row {
    const char* name;
    double zc, gamma;
    bool found;
  } rows[] = {
      // The normal through a contact near the rim meets the axis below the base
      // (L2 < 0), which still counts.
      {"just above the rim", 0.5, -PIH, true}, {"below the base plane", -0.5, -PIH, false},
      {"near the apex", 99.0, -PIH, true},     {"normal out of the link plane", 40.0, -0.6, true},
      {"trailing side", 40.0, PIH, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const double q = 0.4;
    const Fixture f = LinkTangency(q, 30.0, r.zc, -0.5, 0.3, r.gamma);
    const LinkOut o = RunLink(f);
    if (r.found) {
      EXPECT_EQ(o.sol, 1);
      EXPECT_NEAR(o.qc, q, kAngleTol);
      ExpectVec(o.RC, f.P, gstest::kThroughRoot);
    } else {
      EXPECT_EQ(o.sol, 0);
      EXPECT_EQ(o.qc, PI2);
    }
  }
}

// Candidates through tan q = infinity, the strict window at -pi/2, a double root,
// and the degenerate axis positions where the quadratic loses its terms.
TEST(FinLinkConeContact, SpecialRoots) {
  {
    SCOPED_TRACE("tangent along +y: C vanishes, the candidate pi/2 is taken");
    const LinkOut o = RunLink(LinkTangency(M_PI / 2, 30.0, 40.0, 0.3, 0.2));
    EXPECT_EQ(o.sol, 1);
    EXPECT_EQ(o.qc, PIH);
    EXPECT_NEAR(o.L1, 30.0, gstest::kOnSurfaceTol);
  }
  {
    // The only code-1 candidate is -1.5707963278 itself, outside the strict
    // window: nothing is chosen and the result is 0.
    SCOPED_TRACE("tangent along -y");
    const LinkOut o = RunLink(LinkTangency(-M_PI / 2, 30.0, 40.0, 0.3, 0.2));
    EXPECT_EQ(o.sol, 0);
    EXPECT_EQ(o.qc, PI2);
  }
  {
    SCOPED_TRACE("joint on the offset cone: a double root gives two candidates");
    gstest::ConsoleCapture cap;
    trcCone = 1;
    const LinkOut o = RunLink(LinkTangency(0.4, 1e-4, 40.0, 0.3, 0.2));
    trcCone = 0;
    EXPECT_EQ(o.sol, 1);
    EXPECT_NEAR(o.qc, 0.4, gstest::kThroughRoot);
    EXPECT_NE(cap.text().find("\n□3:qの解の数cntSOL=2 "), std::string::npos);
  }
  // The cone axis along +y through the joint: B and C vanish, only cos q = 0 is
  // left, and both such lines run through the offset apex: no contact normal.
  const Mat3 axisY = MatRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  {
    SCOPED_TRACE("axis through the joint");
    double qc, L1;
    Vec3 RC, NF, NW;
    EXPECT_EQ(FinLinkConeContact({0, 20, 0}, hCone, aCone, alpha, axisY, qc, L1, RC, NF, NW), 0);
    EXPECT_EQ(qc, PI2);
  }
  {
    // The joint at the offset apex: every direction satisfies the condition.
    SCOPED_TRACE("joint at the offset apex");
    const double sa = std::sin(alpha);
    const Vec3 RWG{0, -(hCone * sa + aFin) / sa, 0};
    double qc, L1;
    Vec3 RC, NF, NW;
    EXPECT_EQ(FinLinkConeContact(RWG, hCone, aCone, alpha, axisY, qc, L1, RC, NF, NW), 0);
    EXPECT_EQ(qc, PI2);
  }
}

// ---------------------------------------------------------------- fingertip

struct TipOut {
  int sol;
  double qc, L2;
  Vec3 RC, NF, NW;
};

TEST(FinTipConeContact, TipCentreOnOffsetCone) {
  struct Row {
    const char* name;
    double q, zc, phi, beta;
    int sol;
  } rows[] = {
      {"along the generator", 0.3, 40.0, 0.3, 0.0, 1},
      {"across the generator", 0.3, 40.0, 0.3, 0.5, 1},
      {"negative angle in the window", -0.5, 60.0, -1.0, 0.2, 1},
      {"large angle", 1.2, 10.0, 2.0, -0.3, 1},
      {"near the apex", 0.3, 99.0, 0.3, 0.0, 1},
      // The offset cone is infinite; below the base the contact is refused.
      {"below the base", 0.3, -3.0, 0.3, 0.0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Fixture f = TipOnCone(r.q, r.zc, r.phi, r.beta);
    TipOut o{};
    o.sol = FinTipConeContact(f.RWG, hCone, alpha, f.EWG, o.qc, o.L2, o.RC, o.NF, o.NW);
    EXPECT_EQ(o.sol, r.sol);
    EXPECT_NEAR(o.qc, r.q, kRootTol);
    EXPECT_NEAR(o.L2, hCone - r.zc, kContactTol);  // from the apex along the axis
    if (r.sol == 1) {
      ExpectVec(o.RC, f.P, kContactTol);
      ExpectVec(o.NF, VecNeg(f.N), gstest::kOnSurfaceTol);
      ExpectVec(o.NW, f.N, gstest::kOnSurfaceTol);
      EXPECT_NEAR(VecNorm(o.NF), 1.0, kUnitTol);
      EXPECT_NEAR(VecDist(o.RC, VecScale(lFin, LinkDir(o.qc))), aFin, kContactTol);
    }
  }
}

// Roots -0.9, 0.3, 0.2 in this order: -0.9 lies below the window, 0.3 is taken
// and 0.2 replaces it, so the surface range at 0.2 alone decides.
TEST(FinTipConeContact, RootWalkKeepsSmallestInWindow) {
  const double roots[] = {-0.9, 0.3, 0.2};
  // Cone axis along +y: L2(q) = c - lFin sin q, c set through the base height.
  const Mat3 axisY = MatRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  const double sa = std::sin(alpha);
  struct Row {
    const char* name;
    double c;  // L2 at q = 0
    int sol;
  } rows[] = {
      {"0.2 on the surface, 0.3 beyond the apex", 12.0, 1},
      {"0.2 beyond the base, 0.3 on the surface", 112.0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Vec3 RWG{0, r.c - aFin * sa - hCone, 0};
    TipOut o{};
    o.sol = TipConeRootWalk(3, roots, RWG, hCone, alpha, axisY, o.qc, o.L2, o.RC, o.NF, o.NW);
    EXPECT_EQ(o.sol, r.sol);
    EXPECT_EQ(o.qc, 0.2);
    EXPECT_NEAR(o.L2, r.c - lFin * std::sin(0.2), kRounding);
  }
  {
    SCOPED_TRACE("no root in the window");
    const double below[] = {-0.9, -0.7854};
    TipOut o{};
    o.qc = PI2;
    EXPECT_EQ(
        TipConeRootWalk(2, below, {0, -90, 0}, hCone, alpha, axisY, o.qc, o.L2, o.RC, o.NF, o.NW),
        0);
    EXPECT_EQ(o.qc, PI2);
  }
  {
    SCOPED_TRACE("both window edges are inside");
    const double edges[] = {PI, -PIQ};
    TipOut o{};
    TipConeRootWalk(1, edges, {0, -90, 0}, hCone, alpha, axisY, o.qc, o.L2, o.RC, o.NF, o.NW);
    EXPECT_EQ(o.qc, PI);
    TipConeRootWalk(2, edges, {0, -90, 0}, hCone, alpha, axisY, o.qc, o.L2, o.RC, o.NF, o.NW);
    EXPECT_EQ(o.qc, -PIQ);
  }
}

// ---------------------------------------------------------------- reachability

// Attitudes named by their cone axis mW, the third column.
Mat3 AxisX() {
  return MatRows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
}
Mat3 AxisZ() {
  return MatIdentity();
}
Mat3 AxisNegY() {
  return MatRows({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
}
Mat3 AxisNegZ() {
  return MatRows({1, 0, 0}, {0, -1, 0}, {0, 0, -1});
}

TEST(LinkConeContability, Flags) {
  struct Row {
    const char* name;
    Vec3 RWG;
    Mat3 EWG;
    const char* flags;  // CP CF CC CD C
  } rows[] = {
      {"joint on the apex side, all in the slab", {30, 70, 0}, AxisNegY(), "yyyny"},
      {"apex and rim on either side of the slab", {60, 0, -50}, AxisZ(), "nynny"},
      // The apex is in the slab but nothing that sets the verdict is.
      {"apex in the slab, rim above it", {60, 0, 103}, AxisNegZ(), "yynnn"},
      {"joint below the base, off the axis (h < 0)", {20, 60, 0}, AxisX(), "nnyyy"},
      {"joint below the base, near the axis (h > 0)", {60, 10, 0}, AxisX(), "yyyyy"},
      // h = 0 counts with h > 0.
      {"joint at the base centre (h = 0)", {0, 0, 0}, AxisX(), "yyyyy"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char CF = '?', CP = '?', CC = '?', CD = '?';
    const char C = LinkConeContability(r.RWG, hCone, aCone, r.EWG, CF, CP, CC, CD);
    EXPECT_EQ(std::string({CP, CF, CC, CD, C}), r.flags);
  }
}

// ---------------------------------------------------------------- dispatcher

Mat3 Pose(double a, double b, double c) {  // Rz(a) Ry(b) Rx(c), degrees
  return MatMul(Rz(a * DEG), MatMul(Ry(b * DEG), Rx(c * DEG)));
}

// The cases run, in order, as "k=code" with a "+" where the candidate was taken.
std::string CasePath(const std::string& t) {
  const std::string head = "\n▲------(", taken = "後の解の置き換え";
  std::string path;
  size_t p = 0;
  for (;;) {
    const size_t a = t.find(head, p), b = t.find(taken, p);
    if (a == std::string::npos && b == std::string::npos) break;
    if (a != std::string::npos && (b == std::string::npos || a < b)) {
      const size_t eq = t.find('=', t.find(" sol", a));
      path += " " + std::string(1, t[a + head.size()]) + "=" +
              std::to_string(std::atoi(t.c_str() + eq + 1));
      p = a + head.size();
    } else {
      path += "+";
      p = b + taken.size();
    }
  }
  return path;
}

struct ConeRun {
  int sol;
  double qc;
  Vec3 RC, NF, NW;
  std::string text;
};

// One call of the dispatcher for finger 1, link 1 in a link frame that is the base frame.
ConeRun RunCone(const Vec3& RWG, const Mat3& EWG, char sgnLT, int trace) {
  Mode.nFIN = 1;
  Mode.mFIN = 1;
  Mode.sgnLT = sgnLT;
  Link.JM = Vec3{};
  Link.Efm = Link.IEfm = MatIdentity();
  WLink.RWG = RWG;  // the rim pre-check reads the work in the link frame
  WLink.EWG = EWG;
  Ang.qqf[1][1] = 0.0;
  Cont.ContPair[1][1][0] = 'N';
  Cont.ContPair[1][1][1] = 'N';
  ConeRun r{};
  gstest::ConsoleCapture cap;
  trcCone = trace;
  r.sol = FingerConeContact(0.0, RWG, hCone, aCone, alpha, EWG, r.qc, r.RC, r.NF, r.NW);
  trcCone = 0;
  r.text = cap.text();
  return r;
}

// RC lies on the cone element and on the finger element named by the contact pair,
// and NW is the unit normal from the work towards the finger.
void ExpectOnConeAndFinger(const Vec3& RWG, const Mat3& EWG, char fin, char wrk, double qc,
                           const Vec3& RC, const Vec3& NF, const Vec3& NW) {
  const Vec3 p = MatTVec(EWG, VecSub(RC, RWG));  // cone frame
  const double r = std::hypot(p.x, p.y), ta = std::tan(alpha);
  switch (wrk) {
    case 'P':
      EXPECT_NEAR(VecNorm(VecSub(p, {0, 0, hCone})), 0.0, kContactTol);
      break;
    case 'F':
      EXPECT_NEAR((r - (hCone - p.z) * ta) * std::cos(alpha), 0.0, kContactTol);
      EXPECT_GE(p.z, -kContactTol);
      EXPECT_LE(p.z, hCone + kContactTol);
      break;
    case 'C':
      EXPECT_NEAR(p.z, 0.0, kContactTol);
      EXPECT_NEAR(r, aCone, kContactTol);
      break;
    case 'D':
      EXPECT_NEAR(p.z, 0.0, kContactTol);
      EXPECT_LE(r, aCone + kContactTol);
      break;
    default:
      ADD_FAILURE() << "work element " << wrk;
  }
  // The nearest point of the finger's axis: the tip centre or the foot on the link.
  const Vec3 e = LinkDir(qc);
  const Vec3 F = (fin == 'T') ? VecScale(lFin, e)
                              : VecScale(std::fmin(std::fmax(VecDot(RC, e), 0.0), lFin), e);
  EXPECT_TRUE(fin == 'L' || fin == 'T') << fin;
  EXPECT_NEAR(VecDist(RC, F), aFin, kContactTol);
  EXPECT_NEAR(VecNorm(NW), 1.0, kUnitTol);
  ExpectVec(VecScale(1.0 / aFin, VecSub(F, RC)), NW, gstest::kCoarseTol);
  ExpectVec(NF, VecNeg(NW), kRounding);
}

// The cone of the tests for the independent reference, in the link frame.
gsref::WorkSolid RefCone(const Vec3& RWG, const Mat3& EWG) {
  gsref::WorkSolid w;
  w.kind = gsref::Solid::Cone;
  w.origin = RWG;
  w.axes = EWG;
  w.radius = aCone;
  w.height = hCone;
  return w;
}
constexpr double kFirstTouchTol = gstest::kAngleSearchTol;

// A table of small poses, each driving one branch of the dispatcher. The path
// lists the cases in the order they ran, with their codes, "+" where taken.
TEST(FingerConeContact, Routing) {
  struct Row {
    const char* name;
    char sgnLT;
    Vec3 RWG;
    double a, b, c;  // attitude, degrees
    const char* path;
    int sol;
    const char* pair;  // finger, work, shape
  } rows[] = {
      // clang-format off
      // surface case
      {"surface on the link ends the search",            'T', {-14, 53, 56},    45, -165,   15, " 3=1+",              1, "LFF"},
      // The apex lies behind the start (opening): the surface met closing comes first.
      {"surface met closing beats an apex behind the start",
                                                         'T', {-25, 32, 50},   165,   45, -135, " 1=1+ 3=1+",         1, "LFF"},
      {"surface on the link, the tip's touch behind the start",
                                                         'T', {-18, -12, 46},  -30,  -60,  180, " 1=3+ 3=1+ 4=1",     1, "LFF"},
      {"surface beyond the link: on to the fingertip",   'T', {-56, 1, -33},    90, -150, -165, " 3=2+ 4=1+",         1, "TFF"},
      {"surface beyond the link: the link goes on",      'L', {59, -64, 26},    75,  -30, -165, " 3=3+ 5=4",          3, "LFF"},
      {"tip on the surface met closing, the apex behind the start",
                                                         'T', {-75, 5, 49},    -75,  -45, -135, " 1=1+ 3=3+",         1, "TFF"},
      // The element lies in the work at its start: the disk met closing wins over the
      // surface behind the start.
      {"no tangency: the fingertip next",                'T', {23, 22, -41},   -45,  -30,   75, " 3=0 4=1++",         1, "TDD"},
      {"no tangency: the link goes on to the rim",       'L', {38, 87, 11},     75,  -75,  -90, " 3=0 5=1+",          1, "LCL"},
      {"surface out of reach: straight to the rim",      'T', {-13, 74, 7},     90,  180,  -60, " 5=4+ 7=1+",         1, "TDD"},
      // rim case
      {"rim out of reach: the link finishes",            'L', {-76, -92, -63}, -15,   15,  -15, " 3=0",               0, "NNN"},
      // The straight finger beyond the link meets the surface before the link meets the rim.
      {"the finger beyond the link first, not the rim",  'L', {5, 69, -34},     15,   75,   15, " 3=3+ 5=1+",         3, "LFF"},
      // The rim's position lies behind the start and the straight finger starts in the cone:
      // closing meets nothing, and what opening meets is no first touch either.
      {"rim beyond the link at a smaller angle",         'L', {77, -21, -22}, -120,  -75, -105, " 5=3+",              0, "LCN"},
      {"rim beyond the link at a larger angle is left",  'L', {-21, 62, -1},   180,  -90,  -75, " 1=1+ 3=0 5=3",      1, "LPL"},
      {"tip on the surface before the link on the rim",  'T', {-17, 80, 7},   -165,   75,  165, " 5=1+",              1, "TFF"},
      {"rim after a contact on the link: finish",        'T', {-72, -6, -2},   -60,  -90, -105, " 1=1+ 3=0 4=0 5=3",  1, "LPL"},
      {"rim just beyond the link: the tip, no disk",     'T', {13, 78, 12},    120,   60,   90, " 5=2+ 6=1+",         1, "TCL"},
      {"the tip misses the rim: the disk next",          'T', {-16, 21, -42},  -30,   75,  120, " 5=2+ 6=0 7=1+",     1, "TDD"},
      {"rim beyond the tip's reach: the disk next",      'T', {56, 12, 15},    105, -135,  135, " 5=3+ 7=1+",         1, "TDD"},
      // disk case
      // The searches from the slab crossings miss the rim; from its first touch it is found.
      {"a rim the fixed starts miss",                    'T', {-34, -31, 43}, -135,  105, -165, " 3=0 4=0 5=0+",      1, "LCL"},
      {"disk missed",                                    'T', {-116, -43, 38}, 105,  -75, -105, " 5=0 7=0",           0, "NNN"},
      // The joint below the base, off the axis: the surface is no longer hidden (it was met
      // first; the rim found instead lay beyond the link's passage through the surface).
      {"below the base off the axis: the tip on the surface", 'T', {15, 70, -3}, 0, 90, 0, " 5=1+",      1, "TFF"},
      {"below the base off the axis: the finger beyond",      'L', {15, 70, -3}, 0, 90, 0, " 5=1+",      3, "LFF"},
      // apex
      // The tip's touch on the apex lies behind the start, and closing meets nothing: opening,
      // the link meets the surface first.
      {"apex just beyond the link end: opening, the surface first",'T', {-56, -48, -66}, -75, 15, -45, " 1=2+ 2=1+ 3=0 4=0", 1, "LFF"},
      // The apex beyond the link is met only past pi: no position.
      {"a link never tries the tip on the apex",         'L', {9, 18, -68},    180, -165, -135, " 1=2 3=0",           0, "NNN"},
      {"nothing in reach",                               'T', {-77, -104, -68}, 60,  -15, -120, "",                   0, "NNN"},
      // clang-format on
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Mat3 EWG = Pose(r.a, r.b, r.c);
    sgnTrace = 0;
    // The paths are those of the fixed order, every rim search run; leaving out the ones that
    // cannot matter ends in the same answer, and those that can only tie with the rim's own
    // touch in that touch.
    set_RimTieSkip(false);
    const ConeRun lean = RunCone(r.RWG, EWG, r.sgnLT, 0);
    set_RimTieSkip(true);
    const ConeRun ties = RunCone(r.RWG, EWG, r.sgnLT, 0);
    set_RimPruning(false);
    const ConeRun o = RunCone(r.RWG, EWG, r.sgnLT, 1);
    set_RimPruning(true);
    EXPECT_EQ(lean.sol, o.sol);
    EXPECT_EQ(lean.qc, o.qc);
    ExpectVec(lean.RC, o.RC, 0.0);
    EXPECT_EQ(ties.sol, o.sol);
    EXPECT_NEAR(ties.qc, o.qc, kSameTouch);
    ExpectVec(ties.RC, o.RC, 1e-3);
    EXPECT_EQ(CasePath(o.text), r.path);
    EXPECT_EQ(o.sol, r.sol);
    const int* cp = Cont.ContPair[1][1];
    EXPECT_EQ(std::string({char(cp[0]), char(cp[1]), Cont.CShape[1][1]}), r.pair);
    if (o.sol == 0) {
      EXPECT_EQ(o.qc, PI2);
      EXPECT_EQ(Cont.sgnCONTDraw[1][1], 'n');
      EXPECT_EQ(Ang.qqf[1][1], 0.0);
      continue;
    }
    EXPECT_EQ(cp[2], 0);
    EXPECT_EQ(cp[3], 1);
    EXPECT_EQ(Cont.sgnCONTDraw[1][1], 'y');
    EXPECT_EQ(Ang.qqf[1][1], o.qc);
    ExpectVec(Cont.CPNTA[1][1], o.RC, kExactish);  // the link frame is the base frame here
    ExpectVec(Cont.NWA[1][1], o.NW, kExactish);
    if (o.sol == 1) ExpectOnConeAndFinger(r.RWG, EWG, cp[0], cp[1], o.qc, o.RC, o.NF, o.NW);
    // A contact met closing from the start is the element's first touch (the independent
    // reference), unless the element lay in the work already.
    const gsref::WorkSolid w = RefCone(r.RWG, EWG);
    if (o.sol == 1 && o.qc >= 0.0 &&
        !gsref::ElementInside(gsref::Element{}, 0.0, w, gstest::kInsideTol)) {
      const gsref::Touch t = gsref::FirstTouch(gsref::Element{}, w, 0.0, PI);
      ASSERT_TRUE(t.found);
      EXPECT_NEAR(o.qc, t.q, kFirstTouchTol);
    }
  }
  // What opening meets is looked at only when closing meets nothing, and it is the first
  // touch opening: the link itself on a last link, the straight finger beyond any other.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Mat3 EWG = Pose(r.a, r.b, r.c);
    sgnTrace = 0;
    const ConeRun o = RunCone(r.RWG, EWG, r.sgnLT, 1);
    gsref::Element e;
    if (r.sgnLT == 'L') e.length = 2.0 * lFin;
    const gsref::WorkSolid w = RefCone(r.RWG, EWG);
    if (gsref::ElementInside(e, 0.0, w, gstest::kInsideTol)) continue;
    const gsref::Touch up = gsref::FirstTouch(e, w, 0.0, PI - 1e-5);
    const gsref::Touch down = gsref::FirstTouch(e, w, 0.0, -PIH);
    if (o.sol != 0 && o.qc >= 0.0) continue;
    EXPECT_FALSE(up.found);
    if (o.sol == 0) {
      EXPECT_FALSE(down.found);
    } else {
      ASSERT_TRUE(down.found);
      EXPECT_NEAR(o.qc, down.q, kFirstTouchTol);
    }
  }
}

// The angle rules behind some rows, checked against the solvers on their own, and
// the rim angle brought back by whole turns.
TEST(FingerConeContact, AngleRules) {
  sgnTrace = 0;
  {
    SCOPED_TRACE("the apex is kept although the surface also touches the link");
    const Vec3 RWG{-25, 32, 50};
    const Mat3 EWG = Pose(165, 45, -135);
    double qF, L1;
    Vec3 RC, NF, NW;
    ASSERT_EQ(FinLinkConeContact(RWG, hCone, aCone, alpha, EWG, qF, L1, RC, NF, NW), 1);
    const ConeRun o = RunCone(RWG, EWG, 'T', 0);
    EXPECT_LE(o.qc, qF);
  }
  {
    // The link itself first meets the cone at its rim, but the straight finger beyond it
    // (the next link and the tip) meets the surface before: that stops the link.
    SCOPED_TRACE("a rim on the link does not replace a smaller angle of the finger beyond it");
    const Vec3 RWG{5, 69, -34};
    const Mat3 EWG = Pose(15, 75, 15);
    double qF, L1;
    Vec3 RC, NF, NW;
    ASSERT_EQ(FinLinkConeContact(RWG, hCone, aCone, alpha, EWG, qF, L1, RC, NF, NW), 3);
    const ConeRun o = RunCone(RWG, EWG, 'L', 0);
    const gsref::Touch link = gsref::FirstTouch(gsref::Element{}, RefCone(RWG, EWG), 0.0, PI);
    ASSERT_TRUE(link.found);
    EXPECT_EQ(o.sol, 3);
    EXPECT_LT(o.qc, link.q);
    EXPECT_GT(L1, 2.0 * lFin);  // the surface's tangency lies beyond the finger: no stop
    // The tip of the straight finger touches the cone there.
    gsref::Element finger;
    finger.length = 2.0 * lFin;
    EXPECT_LT(gsref::ElementWorkDistance(finger, o.qc, RefCone(RWG, EWG)), gsref::kTouchTol);
    EXPECT_GT(gsref::ElementWorkDistance(finger, o.qc - gstest::kMilliTol, RefCone(RWG, EWG)), 0.0);
  }
  {
    SCOPED_TRACE("the disk would be reachable when the tip takes the rim");
    char CF, CP, CC, CD;
    LinkConeContability({13, 78, 12}, hCone, aCone, Pose(120, 60, 90), CF, CP, CC, CD);
    EXPECT_EQ(CD, 'y');
  }
  {
    // A flat rim at z = 2 crosses none of the planes 0 and +-aFin, so its
    // iteration starts at 1000: the angle comes back by whole turns.
    SCOPED_TRACE("rim between the slab planes");
    const Vec3 RWG{20, 60, 2};
    const Mat3 EWG = MatRows({1, 0, 0}, {0, -1, 0}, {0, 0, -1});
    const ConeRun o = RunCone(RWG, EWG, 'L', 0);
    EXPECT_EQ(o.sol, 1);
    EXPECT_GT(o.qc, -PIH);
    EXPECT_LE(o.qc, PI);
    ExpectOnConeAndFinger(RWG, EWG, 'L', 'C', o.qc, o.RC, o.NF, o.NW);
  }
}

std::string Fmt(const char* fmt, double a, double b) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Lines printed whatever the trace switches: one per drawn apex, rim or disk
// contact, and the disk case's line under sgnTrace with its pause.
TEST(FingerConeContact, ConsoleLinesOnAcceptance) {
  struct Row {
    const char* name;
    char sgnLT;
    Vec3 RWG;
    double a, b, c;
  };
  const Row surface{"surface on the link", 'T', {-14, 53, 56}, 45, -165, 15};
  const Row tipSurface{"fingertip on the surface", 'T', {-56, 1, -33}, 90, -150, -165};
  const Row linkApex{"link on the apex", 'L', {-21, 62, -1}, 180, -90, -75};
  const Row tipApex{"fingertip on the apex", 'T', {-56, -48, -66}, -75, 15, -45};
  const Row tipRim{"fingertip on the rim", 'T', {13, 78, 12}, 120, 60, 90};
  const Row rimThenDisk{"the tip misses the rim, then the disk", 'T', {-16, 21, -42}, -30, 75, 120};
  const Row disk{"fingertip on the disk", 'T', {56, 12, 15}, 105, -135, 135};
  const Row noDisk{"disk missed", 'T', {-116, -43, 38}, 105, -75, -105};
  auto run = [](const Row& r) {
    sgnTrace = 1;
    g_redraws = 0;
    set_RedrawHook(CountRedraw);
    ConeRun o = RunCone(r.RWG, Pose(r.a, r.b, r.c), r.sgnLT, 0);
    set_RedrawHook(nullptr);
    return o;
  };
  {
    SCOPED_TRACE(surface.name);
    const ConeRun o = run(surface);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(g_redraws, 2);  // the store and one more
  }
  {
    SCOPED_TRACE(tipSurface.name);
    const ConeRun o = run(tipSurface);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(g_redraws, 4);  // the surface beyond the link, then the fingertip's
  }
  {
    SCOPED_TRACE(linkApex.name);
    EXPECT_EQ(run(linkApex).text, "\n〓描画L-P後");
  }
  {
    SCOPED_TRACE(tipApex.name);
    EXPECT_EQ(run(tipApex).text, "\n〓描画L-P後\n〓描画T-P後");
    // Both lie behind the start: the surface met opening first is stored once at the end.
    EXPECT_EQ(g_redraws, 5);
  }
  {
    SCOPED_TRACE(tipRim.name);
    const std::string t = run(tipRim).text;
    const std::string end = "\n〓描画T-C後";
    ASSERT_GE(t.size(), end.size());
    EXPECT_EQ(t.substr(t.size() - end.size()), end);
    EXPECT_EQ(t.find("T-D"), std::string::npos);
  }
  {
    // The fingertip's rim iteration clears sgnTrace, so the disk line stays silent.
    SCOPED_TRACE(rimThenDisk.name);
    const std::string t = run(rimThenDisk).text;
    EXPECT_EQ(sgnTrace, 0);
    EXPECT_NE(t.find("\n〓描画T-D後"), std::string::npos);
    EXPECT_EQ(t.find("(7)T-D後"), std::string::npos);
  }
  {
    SCOPED_TRACE(disk.name);
    const ConeRun o = run(disk);
    EXPECT_EQ(o.text, "\n〓描画T-D後" +
                          Fmt("\n(7)T-D後 sol=1 qcc[6]=%6.3f→T-D *qc=%6.3f", o.qc, o.qc) +
                          "\ngetch()");
  }
  {
    // The line and its pause follow a taken disk contact only.
    SCOPED_TRACE(noDisk.name);
    const ConeRun o = run(noDisk);
    EXPECT_EQ(o.sol, 0);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(sgnTrace, 1);
  }
  sgnTrace = 0;
}

// The trace's headline lines at the start and end, and the early exit.
TEST(FingerConeContact, TraceHeadlines) {
  sgnTrace = 0;
  const ConeRun o = RunCone({-14, 53, 56}, Pose(45, -165, 15), 'T', 1);
  EXPECT_EQ(o.text.find("\n▲▲==========FingerConeContact()始め [n,m]=[1 1] sgnLT=T===========▲▲"
                        "\n##--------LinkConeContability()解 sgnC=y----------------##"
                        "    sgn[CP,CF,CC,CD] =[n y n n]"),
            0u);
  EXPECT_NE(o.text.find("\n□0--------FinLinkConeContact()始め"), std::string::npos);
  EXPECT_NE(o.text.find("\n〓描画FConeContact()"), std::string::npos);
  const std::string end =
      Fmt("\n▲------FingerConeContact()解 [n,m]=[1 1] sol=1 ----------------------▲"
          "\n  qc=%7.4f L1=",
          o.qc, 0.0);
  EXPECT_NE(o.text.find(end), std::string::npos);
  EXPECT_NE(o.text.find(" ContPair[n][m]=[L F 0 1]\n▲-----------FingerConeContact()"),
            std::string::npos);
  const std::string last =
      "\n▲-----------FingerConeContact() [n,m]=[1 1] sol=1 end----------------▲\n";
  EXPECT_EQ(o.text.substr(o.text.size() - last.size()), last);

  const ConeRun none = RunCone({60, 0, 300}, MatRows({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), 'T', 1);
  EXPECT_EQ(none.sol, 0);
  const std::string exitLine = "\n▲--------------- [n,m]=[1 1]接触解なし end --------------------▲";
  EXPECT_EQ(none.text.substr(none.text.size() - exitLine.size()), exitLine);
}

// ---------------------------------------------------------------- planner

struct StepLog {
  StepResult r;
  char fin, wrk;
  Vec3 RWG;
  Mat3 EWG;
  std::string trace;  // the cone trace of this step
};
std::vector<StepLog> g_steps;
gstest::ConsoleCapture* g_capture = nullptr;
size_t g_traceFrom = 0;

void RecordStep(const StepResult& r) {
  StepLog s{
      r, char(Cont.ContPair[r.n][r.m][0]), char(Cont.ContPair[r.n][r.m][1]), WLink.RWG, WLink.EWG,
      ""};
  if (g_capture) {
    const std::string t = g_capture->text();
    s.trace = t.substr(g_traceFrom);
    g_traceFrom = t.size();
  }
  g_steps.push_back(s);
}

// The six steps of one grasp of the cone at (rwG, EwG), as the key 's' runs them.
void GraspCone(const Vec3& rwG, const Mat3& EwG) {
  start_Model();
  sgnTrace = 0;
  Work.rwG = rwG;
  Work.EwG = EwG;
  set_Work('3', rwG, EwG);
  Mode.sgnInter0 = Inter('3', rwG, EwG);
  reset_Grasp();
  Mode.sgnCAL = 'A';
  for (int k = 0; k < 6; k++) step_Grasp('s');
}

// Over many cone poses near the hand: every drawn contact lies on the cone and on
// the finger, with a unit work normal towards the finger; a link never tries a
// fingertip case.
TEST(ConeGrasp, RandomPosesGiveContactsOnBothBodies) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> off(-40.0, 40.0);
  const Vec3 home{-hCone / 3.0, aCone + 20.0, 0.0};
  int contacts = 0;
  std::string works;  // the cone elements touched
  set_StepHook(RecordStep);
  for (int pose = 0; pose < 500; pose++) {
    const Vec3 rwG = VecAdd(home, {off(rng), off(rng), off(rng)});
    const Mat3 EwG = RandomRotation(rng);
    g_steps.clear();
    gstest::ConsoleCapture cap;
    g_capture = &cap;
    g_traceFrom = 0;
    trcCone = 1;
    GraspCone(rwG, EwG);
    trcCone = 0;
    g_capture = nullptr;
    for (const StepLog& s : g_steps) {
      SCOPED_TRACE(::testing::Message() << "pose " << pose << " step [" << s.r.n << " " << s.r.m
                                        << "] " << s.fin << "-" << s.wrk);
      if (s.r.sgnLT == 'L') {
        for (const char* tipCase : {"▲(2)", "▲(4)", "▲(6)", "▲(7)"})
          EXPECT_EQ(s.trace.find(tipCase), std::string::npos) << tipCase;
      }
      if (s.r.sol != 1) continue;
      contacts++;
      works += s.wrk;
      ExpectOnConeAndFinger(s.RWG, s.EWG, s.fin, s.wrk, s.r.qc, s.r.RC, s.r.NF, s.r.NW);
      EXPECT_GT(s.r.qc, -PI2);
      EXPECT_LT(s.r.qc, PI2);
    }
  }
  set_StepHook(nullptr);
  EXPECT_GT(contacts, 500);
  for (char w : {'P', 'F', 'C', 'D'}) EXPECT_NE(works.find(w), std::string::npos) << w;
}

// The start-up scene: six 's' right after start-up touch the conical surface with
// every link; the thumb and the index link close until their axes touch beyond
// the link, and their fingertip links then touch at the same points.
TEST(ConeGrasp, StartUpScene) {
  g_steps.clear();
  set_StepHook(RecordStep);
  start_Model();
  for (int k = 0; k < 6; k++) step_Grasp('s');
  set_StepHook(nullptr);
  ASSERT_EQ(g_steps.size(), 6u);
  const int sols[6] = {3, 1, 3, 1, 1, 1};
  for (int k = 0; k < 6; k++) {
    const StepLog& s = g_steps[k];
    SCOPED_TRACE(::testing::Message() << "step [" << s.r.n << " " << s.r.m << "]");
    EXPECT_EQ(s.r.sol, sols[k]);
    EXPECT_EQ(std::string({s.fin, s.wrk, Cont.CShape[s.r.n][s.r.m]}), "LFF");
    if (s.r.sol == 1) ExpectOnConeAndFinger(s.RWG, s.EWG, 'L', 'F', s.r.qc, s.r.RC, s.r.NF, s.r.NW);
    // The stored point in the base frame lies on the cone there too.
    const Vec3 p = MatTVec(Work.EwG, VecSub(Cont.CPNTA[s.r.n][s.r.m], Work.rwG));
    EXPECT_NEAR(std::hypot(p.x, p.y), (hCone - p.z) * std::tan(alpha), kContactTol);
  }
  EXPECT_EQ(Mode.cntCONTACT, 4);
  EXPECT_EQ(Mode.sgnCALEnd, 'Y');
  const double qqf[4][4] = {
      {0}, {0, 1.4284, 0.0, 0}, {0, 0.0, 1.5488, 0.0}, {0, 0.0, 1.1073, 0.1179}};
  for (int n = 1; n <= 3; n++)
    for (int m = 1; m <= 3; m++)
      EXPECT_NEAR(Ang.qqf[n][m], qqf[n][m], gstest::kCoarseTol) << n << m;
  ExpectVec(Cont.CPNTA[1][1], Cont.CPNTA[1][2], gstest::kOnSurfaceTol);
}

// The ball at the end of the straight finger, swept from 0: where it first touches the cone or
// the cylinder, its centre lies aFin from the solid and no earlier angle comes that close.
TEST(BallSweep, FirstTouchOfTheBallAgainstTheReference) {
  std::mt19937 g(31);
  std::uniform_real_distribution<double> U(-1, 1);
  int touched = 0;
  for (int k = 0; k < 300; k++) {
    const bool cone = k % 2 == 0;
    const Mat3 E = Pose(180 * U(g), 180 * U(g), 180 * U(g));
    const Vec3 RWG{80 * U(g), 60 + 50 * U(g), 40 * U(g)};
    gsref::WorkSolid w = RefCone(RWG, E);
    if (!cone) w.kind = gsref::Solid::Cylinder, w.radius = 50, w.height = 100;
    const SweptSolid s{RWG, E, w.radius, w.height, cone};
    const double reach = 2 * lFin;
    auto gap = [&](double q) {
      return gsref::PointWorkDistance(w, VecScale(reach, LinkDir(q))) - aFin;
    };
    if (gap(0.0) <= 0.0) continue;
    double qc = 0;
    Vec3 RC, NF, NW;
    char element = '?';
    const int hit = BallSweep(s, reach, 0.0, PI, qc, RC, NF, NW, element);
    // The first angle the sampled gap turns negative, if any.
    double first = -1;
    for (int i = 0; i <= 20000 && first < 0; i++)
      if (gap(PI * i / 20000) < 0.0) first = PI * i / 20000;
    if (first < 0) {
      EXPECT_EQ(hit, 0) << "pose " << k;
      continue;
    }
    ASSERT_EQ(hit, 1) << "pose " << k;
    touched++;
    EXPECT_NEAR(gap(qc), 0.0, gstest::kRounding) << "pose " << k;
    EXPECT_LE(qc, first + 1e-9) << "pose " << k;
    EXPECT_GE(qc, first - PI / 20000 - 1e-9) << "pose " << k;
    EXPECT_NEAR(gsref::PointWorkDistance(w, RC), 0.0, gstest::kRounding) << "pose " << k;
    EXPECT_NEAR(VecDist(RC, VecScale(reach, LinkDir(qc))), aFin, gstest::kRounding) << "pose " << k;
    EXPECT_TRUE(element == 'F' || element == 'C' || element == 'D' || element == 'P');
    ExpectVec(NW, VecNeg(NF), 0.0);
  }
  EXPECT_GT(touched, 50);
}

}  // namespace
