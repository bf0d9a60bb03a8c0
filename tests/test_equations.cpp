// Equation solvers: worked values and random properties of the polynomial roots up to degree
// four, and the trigonometric equations with their console lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "equations/equations.h"
#include "fixture.h"
#include "geom/geom.h"

using namespace gs;
using gstest::ConsoleCapture;
using gstest::kExact;
using gstest::kRounding;

namespace {

// Polynomial residual relative to the size of its terms at the root, plus an
// absolute floor for the roots the solvers snap to zero (|constant| <= 1e-7).
// The closed forms snap near-zero discriminants (1.4e-5, 1.4e-6) and use
// 1.732051 for sqrt(3), so a root near a double root, or from the
// trigonometric formula, is good to about 1e-3 of the terms; a wrong root is off
// by their whole size.
constexpr double kRootRelTol = 3e-3;
constexpr double kRootAbsTol = 2e-7;  // times 1 + sum |coefficients|: factors snap too
// Roots from the rounded sqrt(3) literal (three real roots of a cubic).
constexpr double kLiteralRootTol = 1e-6;
// Left-hand side of a trigonometric equation at a returned angle, relative to
// the sum of its coefficient magnitudes.
constexpr double kAngleResTol = 1e-7;
// Two returned angles closer than this are the same solution.
constexpr double kSameAngle = 1e-5;
constexpr double kPi = 3.14159265358979323846;

using LD = long double;
using CLD = std::complex<LD>;

// Monic polynomial x^n + c[0] x^(n-1) + ... + c[n-1] at x (complex), and the
// sum of its term magnitudes.
CLD Eval(int n, const double* c, CLD x, LD* scale) {
  CLD v = 1;
  LD s = 1;
  LD ax = std::abs(x);
  for (int i = 0; i < n; i++) {
    v = v * x + CLD(c[i]);
    s = s * ax + std::fabs(c[i]);
  }
  if (scale) *scale = s;
  return v;
}

// Number of real roots by a Sturm sequence in long double, or -1 when a
// remainder nearly vanishes (a multiple or nearly multiple root, whose count
// depends on rounding).
int SturmCount(int n, const double* c) {
  std::vector<std::vector<LD>> seq;  // descending coefficients
  std::vector<LD> p(n + 1), dp(n);
  p[0] = 1;
  for (int i = 0; i < n; i++) p[i + 1] = c[i];
  for (int i = 0; i < n; i++) dp[i] = p[i] * (n - i);
  seq.push_back(p);
  seq.push_back(dp);
  while (seq.back().size() > 1) {
    std::vector<LD> a = seq[seq.size() - 2], b = seq.back();
    LD big = 0;
    for (LD v : a) big = std::max(big, std::fabs(v));
    while (a.size() >= b.size()) {  // a = a mod b
      LD f = a[0] / b[0];
      for (size_t i = 0; i < b.size(); i++) a[i] -= f * b[i];
      a.erase(a.begin());
    }
    LD rem = 0;
    for (LD v : a) rem = std::max(rem, std::fabs(v));
    if (rem <= 1e-6L * big) return -1;
    while (std::fabs(a[0]) <= 1e-15L * big) a.erase(a.begin());
    for (LD& v : a) v = -v;
    seq.push_back(a);
  }
  auto changes = [&](bool plusInf) {
    int cnt = 0, last = 0;
    for (auto& q : seq) {
      int deg = static_cast<int>(q.size()) - 1;
      int sg = q[0] > 0 ? 1 : -1;
      if (!plusInf && deg % 2 == 1) sg = -sg;
      if (last != 0 && sg != last) cnt++;
      last = sg;
    }
    return cnt;
  };
  return changes(false) - changes(true);
}

// Monic coefficients of prod (x - r_k) for real roots and (x^2 - 2 re x + |z|^2) pairs.
void FromRoots(const std::vector<double>& real, const std::vector<std::complex<double>>& pairs,
               double* c) {
  std::vector<LD> p{1};
  auto mul = [&](std::vector<LD> f) {
    std::vector<LD> r(p.size() + f.size() - 1, 0);
    for (size_t i = 0; i < p.size(); i++)
      for (size_t j = 0; j < f.size(); j++) r[i + j] += p[i] * f[j];
    p = r;
  };
  for (double x : real) mul({1, -x});
  for (auto z : pairs) mul({1, -2 * (LD)z.real(), (LD)std::norm(z)});
  for (size_t i = 1; i < p.size(); i++) c[i - 1] = static_cast<double>(p[i]);
}

// Checks the output layout of a degree-n solver that returned k real roots:
// real roots solve the polynomial, the remaining slots hold (real, imag >= 0)
// pairs that solve it too, and nothing is NaN or infinite.
void CheckRoots(int n, const double* c, int k, const double* out, const std::string& what) {
  double floor = 1;
  for (int i = 0; i < n; i++) floor += std::fabs(c[i]);
  floor *= kRootAbsTol;
  ASSERT_TRUE(k >= 0 && k <= n && (n - k) % 2 == 0) << what << " count " << k;
  for (int i = 0; i < n; i++) ASSERT_TRUE(std::isfinite(out[i])) << what << " slot " << i;
  for (int i = 0; i < k; i++) {
    LD s;
    LD r = std::abs(Eval(n, c, CLD(out[i]), &s));
    EXPECT_LE(r, kRootRelTol * s + floor) << what << " real root " << out[i];
  }
  for (int i = k; i < n; i += 2) {
    EXPECT_GE(out[i + 1], 0.0) << what << " imaginary part";
    LD s;
    LD r = std::abs(Eval(n, c, CLD(out[i], out[i + 1]), &s));
    EXPECT_LE(r, kRootRelTol * s + floor)
        << what << " pair " << out[i] << " +- " << out[i + 1] << "i";
  }
}

int Solve(int n, const double* c, double* out) {
  if (n == 2) {
    double qc[2] = {c[0] / 2, c[1]};
    return Quadratic(qc, out);
  }
  return n == 3 ? Cubic(c, out) : Quartic(c, out);
}

std::string Describe(int n, const double* c) {
  std::string s = "x^" + std::to_string(n);
  char buf[64];
  for (int i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, " %+.17g x^%d", c[i], n - 1 - i);
    s += buf;
  }
  return s;
}

bool Contains(const double* v, int n, double x, double tol) {
  for (int i = 0; i < n; i++)
    if (std::fabs(v[i] - x) <= tol) return true;
  return false;
}

// Angles equal modulo a full turn (pi and -pi are one solution).
bool SameAngle(double a, double b, double tol) {
  double d = std::fmod(std::fabs(a - b), 2 * kPi);
  return d <= tol || 2 * kPi - d <= tol;
}

int DistinctAngles(const double* q, int n) {
  int m = 0;
  for (int i = 0; i < n; i++) {
    bool seen = false;
    for (int j = 0; j < i; j++) seen = seen || SameAngle(q[i], q[j], kSameAngle);
    if (!seen) m++;
  }
  return m;
}

// ---- the trigonometric left-hand sides
struct Tri2Coef {
  double BC2, BS2, BCS, BC1, BS1, B0;
};

double Lhs(const Tri2Coef& k, double q) {
  double c = std::cos(q), s = std::sin(q);
  return k.BC2 * c * c + k.BS2 * s * s + 2 * k.BCS * c * s + 2 * k.BC1 * c + 2 * k.BS1 * s + k.B0;
}

double Scale(const Tri2Coef& k) {
  return std::fabs(k.BC2) + std::fabs(k.BS2) + 2 * std::fabs(k.BCS) + 2 * std::fabs(k.BC1) +
         2 * std::fabs(k.BS1) + std::fabs(k.B0);
}

int CallTRI2(const Tri2Coef& k, double* out) {
  return TRI2(k.BC2, k.BS2, k.BCS, k.BC1, k.BS1, k.B0, out);
}

void ExpectAnglesSolve(const Tri2Coef& k, const double* q, int n, const std::string& what) {
  // a quadratic part with (BC2 - BS2)^2 + 4 BCS^2 <= 1e-7 is taken as constant
  double dd = k.BC2 - k.BS2;
  double dropped = dd * dd + 4 * k.BCS * k.BCS <= 1e-7 ? std::fabs(dd) + 2 * std::fabs(k.BCS) : 0;
  for (int i = 0; i < n; i++) {
    ASSERT_TRUE(std::isfinite(q[i])) << what;
    EXPECT_LE(std::fabs(q[i]), kPi + 1e-9) << what << " angle " << q[i];
    EXPECT_LE(std::fabs(Lhs(k, q[i])), kAngleResTol * Scale(k) + dropped)
        << what << " angle " << q[i];
  }
}

// Sign changes of the left-hand side over one turn, or -1 when the sampling
// cannot tell (a near-tangency or two crossings within a few samples).
int SignChanges(const Tri2Coef& k) {
  constexpr int N = 2048;
  static std::vector<double> cs, sn;
  if (cs.empty()) {
    for (int i = 0; i < N; i++) {
      cs.push_back(std::cos(-kPi + 2 * kPi * i / N));
      sn.push_back(std::sin(-kPi + 2 * kPi * i / N));
    }
  }
  const double amb = 1e-3 * Scale(k);
  static double f[N];
  for (int i = 0; i < N; i++) {
    double c = cs[i], s = sn[i];
    f[i] = k.BC2 * c * c + k.BS2 * s * s + 2 * k.BCS * c * s + 2 * k.BC1 * c + 2 * k.BS1 * s + k.B0;
  }
  int cnt = 0, lastCross = -100, firstCross = -1;
  for (int i = 0; i < N; i++) {
    double a = f[i], b = f[(i + 1) % N], pre = f[(i + N - 1) % N];
    if ((a > 0) != (b > 0)) {
      if (i - lastCross < 4) return -1;
      if (firstCross < 0) firstCross = i;
      lastCross = i;
      cnt++;
    }
    // a small local minimum of |f| without a crossing: tangency is near
    if (std::fabs(a) < amb && std::fabs(a) <= std::fabs(pre) && std::fabs(a) <= std::fabs(b) &&
        (a > 0) == (b > 0) && (a > 0) == (pre > 0))
      return -1;
  }
  if (cnt > 1 && firstCross + N - lastCross < 4) return -1;
  return cnt;
}

}  // namespace

// ---------------------------------------------------------------- worked values

TEST(CubeRootTest, WorkedValues) {
  struct Case {
    const char* name;
    double x, want;
  } cases[] = {{"zero", 0.0, 0.0},
               {"perfect cube", 27.0, 3.0},
               {"negative cube", -8.0, -2.0},
               {"irrational", 2.0, 1.2599210498948732},
               {"tiny", 1e-30, 1e-10},
               {"huge negative", -1e30, -1e10}};
  for (auto& c : cases) EXPECT_NEAR(CubeRoot(c.x), c.want, 1e-15 * std::fabs(c.want)) << c.name;
}

TEST(QuadraticTest, WorkedValues) {
  struct Case {
    const char* name;
    double B, C;
    int n;
    double o0, o1;
  } cases[] = {
      {"larger-magnitude root first", 0, -4, 2, 2, -2},
      {"complex pair (real, imag)", 1, 5, 0, -1, 2},
      {"zero constant: 0 taken as exact", 3, 0, 2, -6, 0},
      {"constant within 1e-7 of zero", 3, 9e-8, 2, -6, 0},
      {"double root", -1, 1, 2, 1, 1},
      {"two irrational roots", 2.5, 1, 2, -4.7912878474779195, -0.20871215252208003},
  };
  for (auto& c : cases) {
    double coef[2] = {c.B, c.C}, out[2];
    EXPECT_EQ(Quadratic(coef, out), c.n) << c.name;
    EXPECT_NEAR(out[0], c.o0, gstest::kRootTol) << c.name;
    EXPECT_NEAR(out[1], c.o1, gstest::kRootTol) << c.name;
  }
}

TEST(CubicTest, WorkedValues) {
  {
    double c[3] = {-6, 11, -6}, out[3];
    ASSERT_EQ(Cubic(c, out), 3);
    for (double r : {1.0, 2.0, 3.0}) EXPECT_TRUE(Contains(out, 3, r, kRounding)) << r;
  }
  {
    double c[3] = {0, 0, -8}, out[3];
    ASSERT_EQ(Cubic(c, out), 1);
    EXPECT_NEAR(out[0], 2.0, kRounding);
    EXPECT_NEAR(out[1], -1.0, kRounding);
    EXPECT_NEAR(out[2], 1.7320508, gstest::kRootTol);
  }
  {  // c within 1e-7 of zero: 0 first, then the quadratic's roots
    double c[3] = {-3, 2, 5e-8}, out[3];
    ASSERT_EQ(Cubic(c, out), 3);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_NEAR(out[1], 2.0, kExact);
    EXPECT_NEAR(out[2], 1.0, kExact);
    double d[3] = {0, 1, -1e-7}, o2[3];
    ASSERT_EQ(Cubic(d, o2), 1);
    EXPECT_EQ(o2[0], 0.0);
    EXPECT_NEAR(o2[1], 0.0, kExact);
    EXPECT_NEAR(o2[2], 1.0, kExact);
  }
}

TEST(CubicTest, SpecialBranches) {
  struct Case {
    const char* name;
    double c[3];
    int n;
    double out[3];  // in the solver's order
  } cases[] = {
      // (x-1)^2 (x+2): the double-root formula
      {"double root", {0, -3, 2}, 3, {1, 1, -2}},
      // roots -100, -101, -99 symmetric about the shift: r negligible
      {"r negligible, three", {300, 29999, 999900}, 3, {-100, -101, -99}},
      // (x+100)((x+100)^2 + 4): r negligible, pair
      {"r negligible, pair", {300, 30004, 1000400}, 1, {-100, -100, 2}},
      // roots 1e-3, 10, 20: the small root is recomputed from the product
      {"one small root", {-30.001, 200.03, -0.2}, 3, {20, 0.001, 10}},
  };
  for (auto& k : cases) {
    double out[3];
    ASSERT_EQ(Cubic(k.c, out), k.n) << k.name;
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(out[i], k.out[i], kLiteralRootTol) << k.name << " slot " << i;
  }
  // two small roots (1e-3, 2e-3) beside 100: deflation by the large root
  double c[3], out[3];
  FromRoots({1e-3, 2e-3, 100}, {}, c);
  ASSERT_EQ(Cubic(c, out), 3);
  EXPECT_NEAR(out[0], 100, kLiteralRootTol);
  EXPECT_TRUE(Contains(out + 1, 2, 1e-3, 1e-12));
  EXPECT_TRUE(Contains(out + 1, 2, 2e-3, 1e-12));
  // dominant real root beside a small pair: deflation in the one-root case
  FromRoots({10}, {{0.3, 0.8}}, c);
  ASSERT_EQ(Cubic(c, out), 1);
  EXPECT_NEAR(out[0], 10, gstest::kRounding);
  EXPECT_NEAR(out[1], 0.3, gstest::kRounding);
  EXPECT_NEAR(out[2], 0.8, gstest::kRounding);
  // near-double pair beside a dominant root: the double-root formula, then deflation
  FromRoots({50}, {{0.01, 0.02}}, c);
  ASSERT_EQ(Cubic(c, out), 1);
  EXPECT_NEAR(out[0], 50, gstest::kCoarseTol);
  EXPECT_NEAR(out[1], 0.01, gstest::kRounding);
  EXPECT_NEAR(out[2], 0.02, gstest::kRounding);
}

TEST(QuarticTest, WorkedValues) {
  {
    double c[4] = {0, -5, 0, 4}, out[4];
    ASSERT_EQ(Quartic(c, out), 4);
    for (double r : {1.0, -1.0, 2.0, -2.0}) EXPECT_TRUE(Contains(out, 4, r, kRounding)) << r;
  }
  {
    double c[4] = {0, 0, 0, 1}, out[4];
    ASSERT_EQ(Quartic(c, out), 0);
    double h = std::sqrt(0.5);
    for (int i : {0, 2}) {
      EXPECT_NEAR(std::fabs(out[i]), h, kRounding);
      EXPECT_NEAR(out[i + 1], h, kRounding);
    }
    EXPECT_NEAR(out[0], -out[2], kRounding);
  }
  {  // d within 1e-7 of zero: 0 first, then the cubic's roots
    double c[4] = {-6, 11, -6, 1e-8}, out[4];
    ASSERT_EQ(Quartic(c, out), 4);
    EXPECT_EQ(out[0], 0.0);
    for (double r : {1.0, 2.0, 3.0}) EXPECT_TRUE(Contains(out + 1, 3, r, 1e-7)) << r;
    double d[4] = {0, 0, 8, -1e-7}, o2[4];
    ASSERT_EQ(Quartic(d, o2), 2);
    EXPECT_EQ(o2[0], 0.0);
    EXPECT_NEAR(o2[1], -2.0, kRounding);
    EXPECT_NEAR(o2[2], 1.0, kRounding);
    EXPECT_NEAR(o2[3], std::sqrt(3.0), kLiteralRootTol);
  }
}

TEST(QuarticTest, RealRootsComeFirst) {
  // (x^2 + 1)(x^2 - 4) and (x^2 - 4)(x^2 + 1) written out: two real, one pair
  double c[4], out[4];
  FromRoots({2, -2}, {{0, 1}}, c);
  ASSERT_EQ(Quartic(c, out), 2);
  EXPECT_TRUE(Contains(out, 2, 2, kRounding) && Contains(out, 2, -2, kRounding));
  EXPECT_NEAR(out[2], 0, kRounding);
  EXPECT_NEAR(out[3], 1, kRounding);
  // both factors complex
  FromRoots({}, {{1, 2}, {-3, 0.5}}, c);
  ASSERT_EQ(Quartic(c, out), 0);
  CheckRoots(4, c, 0, out, "two pairs");
}

TEST(PolishRootTest, Behaviour) {
  {  // flat difference quotient: returned unchanged
    double c[2] = {0, -1};
    EXPECT_EQ(PolishRoot(2, 1e20, c), 1e20);
  }
  {  // root 5 far away: ten steps of at most 0.01 each
    double c[1] = {-5};
    EXPECT_NEAR(PolishRoot(1, 0.0, c), 0.1, gstest::kExact);
  }
  {  // converges on a nearby root
    double c[4] = {0, -5, 0, 4};
    EXPECT_NEAR(PolishRoot(4, 1.003, c), 1.0, gstest::kRootTol);
    EXPECT_NEAR(PolishRoot(4, -1.996, c), -2.0, gstest::kRootTol);
  }
}

TEST(SolvePolynomialTest, DegreesAndDistinctRoots) {
  struct Case {
    const char* name;
    double A[5];
    int solM;
    std::vector<double> xx;
  } cases[] = {
      {"linear", {-2, 1, 0, 0, 0}, 1, {2}},
      {"double root", {1, -2, 1, 0, 0}, 1, {1}},
      {"cubic", {-6, 11, -6, 1, 0}, 3, {}},
      {"quartic, A[4]=2", {8, 0, -10, 0, 2}, 4, {}},
      {"A[4] within 1e-5 is cubic", {-6, 11, -6, 1, 1e-6}, 3, {}},
      {"complex quadratic", {5, 2, 1, 0, 0}, 0, {}},
      {"constant", {3, 1e-6, 0, 0, 0}, 0, {}},
      {"(x-1)^2 (x-3)", {-3, 7, -5, 1, 0}, 2, {}},
  };
  for (auto& k : cases) {
    double xx[4];
    int m = SolvePolynomial(k.A, xx);
    ASSERT_EQ(m, k.solM) << k.name;
    for (size_t i = 0; i < k.xx.size(); i++) EXPECT_NEAR(xx[i], k.xx[i], kRounding) << k.name;
    for (int i = 0; i < m; i++) {
      double a4 = std::fabs(k.A[4]) > eps1e5 ? k.A[4] : 0.0;  // the degree the solver saw
      double v = k.A[0] + xx[i] * (k.A[1] + xx[i] * (k.A[2] + xx[i] * (k.A[3] + xx[i] * a4)));
      EXPECT_NEAR(v, 0.0, kLiteralRootTol) << k.name << " root " << xx[i];
      for (int j = 0; j < i; j++) EXPECT_GT(std::fabs(xx[i] - xx[j]), 1e-6) << k.name;
    }
  }
}

TEST(SolvePolynomialTest, ConsoleLines) {
  struct Case {
    const char* name;
    double A[5];
    const char* text;
  } cases[] = {
      {"first degree",
       {-2, 1, 0, 0, 0},
       "\n2nd-Eq. A[2]= 0.0000\n1st-Eq. A[1]= 1.0000"
       "\n##------4thEqation()解 solN=1 solM=1------##\n  x[] =(  2.0000)\n  xx[]=(  2.0000)"},
      {"second degree, double root",
       {1, -2, 1, 0, 0},
       "\n2nd-Eq. A[2]= 1.0000"
       "\n##------4thEqation()解 solN=2 solM=1------##\n  x[] =(  1.0000  1.0000)"
       "\n  xx[]=(  1.0000)"},
      {"third degree", {-6, 11, -6, 2, 0}, "\n3rd-Eq. A[4]=0,A[3]= 2.0000"},
      {"fourth degree", {4, 0, -5, 0, -1}, "\n4th-Eq. A[4]=-1.0000"},
      {"constant only", {3, 0, 0, 0, 0}, "\n2nd-Eq. A[2]= 0.0000\n1st-Eq. A[1]= 0.0000"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleCapture cap;
    double xx[4];
    SolvePolynomial(k.A, xx);
    std::string t = cap.text();
    EXPECT_EQ(t.substr(0, std::string(k.text).size()), k.text);
    if (k.A[4] == 0 && k.A[3] == 0) {
      EXPECT_EQ(t, k.text);
    }
  }
}

// ------------------------------------------------------------ random properties

// Polynomials built from known roots in several families; the count of real
// roots is known whenever the roots are well apart.
TEST(PolynomialProperties, RootsFromKnownRoots) {
  std::mt19937_64 rng(20240601);
  std::uniform_real_distribution<double> u(-1, 1);
  auto mag = [&](double lo, double hi) {  // log-uniform magnitude, random sign
    double m = std::pow(10.0, lo + (hi - lo) * (0.5 + 0.5 * u(rng)));
    return u(rng) < 0 ? -m : m;
  };
  int countChecked = 0;
  for (int iter = 0; iter < 24000; iter++) {
    int n = 2 + iter % 3;
    int family = (iter / 3) % 4;
    int nReal = n - 2 * std::uniform_int_distribution<int>(0, n / 2)(rng);
    std::vector<double> real;
    std::vector<std::complex<double>> pairs;
    for (int i = 0; i < nReal; i++) {
      if (family == 0) real.push_back(10 * u(rng));                      // well conditioned
      if (family == 1) real.push_back(i == 0 ? mag(0, 1) : mag(-3, 3));  // huge spread
      if (family == 2) real.push_back(i > 0 && u(rng) < 0.6 ? real[0] : mag(-0.3, 0.5));  // repeats
      if (family == 3) real.push_back(i == 0 ? mag(-7, -4) : 5 * u(rng));  // tiny root
    }
    for (int i = nReal; i < n; i += 2) {
      if (family == 1)  // one root of size 1..10 keeps the absolute snaps meaningful
        pairs.push_back({nReal == 0 && i == 0 ? mag(0, 1) : mag(-3, 3), std::fabs(mag(-3, 3))});
      else if (family == 0)
        pairs.push_back({5 * u(rng), 0.5 + 5 * std::fabs(u(rng))});
      else
        pairs.push_back({5 * u(rng), 0.01 + 5 * std::fabs(u(rng))});
    }
    double c[4], out[4];
    FromRoots(real, pairs, c);
    int k = Solve(n, c, out);
    std::string what = "family " + std::to_string(family) + ": " + Describe(n, c);
    CheckRoots(n, c, k, out, what);
    if (::testing::Test::HasFailure()) return;
    // the count is unambiguous for the well-conditioned family with roots well apart
    if (family == 0) {
      bool apart = true;
      for (size_t i = 0; i < real.size(); i++)
        for (size_t j = 0; j < i; j++) apart = apart && std::fabs(real[i] - real[j]) > 0.5;
      if (apart) {
        EXPECT_EQ(k, nReal) << what;
        countChecked++;
      }
    }
  }
  EXPECT_GT(countChecked, 3000);
}

// Random coefficients, plain and nasty; the count of real roots is checked
// against a Sturm sequence where nearby polynomials agree on that count.
TEST(PolynomialProperties, RandomCoefficientsAgainstSturm) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(-1, 1);
  int checked = 0, total = 0;
  for (int iter = 0; iter < 15000; iter++) {
    int n = 2 + iter % 3;
    int family = (iter / 3) % 3;
    double c[4];
    for (int i = 0; i < n; i++) {
      if (family == 0) c[i] = 10 * u(rng);
      if (family == 1) c[i] = std::pow(10.0, 1.5 * u(rng)) * (u(rng) < 0 ? -1 : 1);
      if (family == 2) c[i] = std::round(4 * u(rng));  // small integers: exact zeros, repeats
    }
    if (family == 1 && u(rng) < 0.3) c[n - 1] = 1e-7 * u(rng);  // constant near the snap
    double out[4];
    int k = Solve(n, c, out);
    std::string what = "family " + std::to_string(family) + ": " + Describe(n, c);
    CheckRoots(n, c, k, out, what);
    if (::testing::Test::HasFailure()) return;
    total++;
    // Sturm count, unless a small change of any coefficient changes it (a
    // multiple or nearly multiple root), or the constant is within the solver's
    // snap to zero.
    if (std::fabs(c[n - 1]) <= 1e-6) continue;
    LD s = 0;
    for (int i = 0; i < n; i++) s += std::fabs(c[i]);
    double delta = static_cast<double>(1e-5 * (1 + s));
    int sc = SturmCount(n, c);
    bool stable = sc >= 0;
    for (int i = 0; i < n && stable; i++) {
      for (double sign : {-1.0, 1.0}) {
        double d[4];
        std::copy(c, c + n, d);
        d[i] += sign * delta;
        stable = stable && SturmCount(n, d) == sc;
      }
    }
    if (!stable) continue;
    EXPECT_EQ(k, sc) << what;
    checked++;
  }
  EXPECT_GT(checked, total / 2);
}

// Nasty fixed cases: multiple roots, clusters, spreads. Only the residual and
// layout can be asked of a multiple root.
TEST(PolynomialProperties, NastyFixedCases) {
  struct Case {
    const char* name;
    std::vector<double> real;
    std::vector<std::complex<double>> pairs;
  } cases[] = {
      {"(x-1)^4", {1, 1, 1, 1}, {}},
      {"(x-1)^2 (x-2)^2", {1, 1, 2, 2}, {}},
      {"(x-1)^3 (x+3)", {1, 1, 1, -3}, {}},
      {"(x+2)^3", {-2, -2, -2}, {}},
      {"(x-1e-3)^2 pair", {1e-3, 1e-3}, {{1, 1}}},
      {"spread 1e-4..1e4", {1e-4, 1, 1e2, 1e4}, {}},
      {"double pair", {}, {{1, 2}, {1, 2}}},
      {"cluster", {0.5, 0.5001, 0.5002, 0.5003}, {}},
      {"zero root", {0, 1, 2, 3}, {}},
      {"x^4", {0, 0, 0, 0}, {}},
      {"tiny pair", {}, {{1e-4, 1e-4}, {3, 1}}},
      {"large", {300, -200, 150, 7}, {}},
  };
  for (auto& k : cases) {
    int n = static_cast<int>(k.real.size() + 2 * k.pairs.size());
    double c[4], out[4];
    FromRoots(k.real, k.pairs, c);
    CheckRoots(n, c, Solve(n, c, out), out, k.name);
  }
}

// ----------------------------------------------------------------- TRI1

TEST(TRI1Test, WorkedValues) {
  struct Case {
    const char* name;
    double A, B, C;
    int n;
    double q0, q1;
  } cases[] = {
      {"cos q = 0", 1, 0, 0, 2, kPi / 2, -kPi / 2},
      {"all zero: every angle", 0, 0, 0, 2, 0, PI},
      {"constant only", 0, 0, 1, 0, 0, 0},
      {"beyond reach", 1, 0, 2, 0, 0, 0},
      {"snapped tangency", 1, 0, 1.00000005, 2, kPi, -kPi},
      {"sin q = 1/2", 0, 2, -1, 2, 5 * kPi / 6, kPi / 6},
  };
  for (auto& k : cases) {
    double out[2] = {9, 9};
    ASSERT_EQ(TRI1(k.A, k.B, k.C, out), k.n) << k.name;
    EXPECT_NEAR(out[0], k.q0, gstest::kRounding) << k.name;
    EXPECT_NEAR(out[1], k.q1, gstest::kRounding) << k.name;
  }
}

TEST(TRI1Test, RandomAnglesSolveAndCount) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int iter = 0; iter < 20000; iter++) {
    double s = std::pow(10.0, 3 * u(rng));
    double A = s * u(rng), B = s * u(rng), C = 1.5 * s * u(rng);
    double out[2];
    int n = TRI1(A, B, C, out);
    double f = std::hypot(A, B);
    if (std::fabs(std::fabs(C) - f) > 1e-6 * f) {
      EXPECT_EQ(n, std::fabs(C) < f ? 2 : 0);
    }
    for (int i = 0; i < n; i++) {
      EXPECT_LE(std::fabs(out[i]), kPi + 1e-9);
      EXPECT_LE(std::fabs(A * std::cos(out[i]) + B * std::sin(out[i]) + C),
                kAngleResTol * (std::fabs(A) + std::fabs(B) + std::fabs(C)))
          << A << " " << B << " " << C;
    }
  }
}

// ----------------------------------------------------------------- TRI2

TEST(TRI2Test, WorkedValues) {
  struct Case {
    const char* name;
    Tri2Coef k;
    int n;
    std::vector<double> q;  // in order
  } cases[] = {
      {"nothing depends on q", {1, 1, 0, 0, 0, -1}, 1, {0}},
      {"cos^2 q = 1/4", {1, 0, 0, 0, 0, -0.25}, 4, {kPi / 3, -2 * kPi / 3, -kPi / 3, 2 * kPi / 3}},
      {"cosine only", {2, 1, 0, -0.5, 0, -1}, 4, {0, 0, kPi / 2, -kPi / 2}},
      {"constant quadratic part: 2 cos q = 0", {0, 0, 0, 1, 0, 0}, 2, {kPi / 2, -kPi / 2}},
      {"sine only: sin q (1 - sin q) = 0", {1, 0, 0, 0, 0.5, -1}, 4, {0, -kPi, kPi / 2, kPi / 2}},
      // (cos q - 1/2)(cos q + 2 sin q + 1) = 0: the g(x) = 0 factorisation
      {"factorised", {1, 0, 1, 0.25, -0.5, -0.5}, 4, {kPi, -0.9272952180016122, kPi / 3, -kPi / 3}},
      // diagonal form rotated by pi/4: 2 c s = 1/2 -> sin 2q = 1/2
      {"no linear terms, dd = 0", {0, 0, 1, 0, 0, -0.5}, 4, {}},
  };
  for (auto& c : cases) {
    double out[4];
    int n = CallTRI2(c.k, out);
    ASSERT_EQ(n, c.n) << c.name;
    for (size_t i = 0; i < c.q.size(); i++)
      EXPECT_TRUE(SameAngle(out[i], c.q[i], 1e-9)) << c.name << " slot " << i << ": " << out[i];
    if (c.n > 1) ExpectAnglesSolve(c.k, out, n, c.name);
  }
}

TEST(TRI2Test, FactorisationWithNegligibleMixedTerm) {
  // BCS = 0 and BS1 = 1e-7: g(x) is negligible at every root; the rest is the
  // quadratic cos^2 q + 0.6 cos q - 0.5 = 0.
  Tri2Coef k{1, 0, 0, 0.3, 1e-7, -0.5};
  double out[4];
  ASSERT_EQ(CallTRI2(k, out), 2);
  double x = -0.3 + std::sqrt(0.59);
  EXPECT_NEAR(out[0], std::acos(x), gstest::kRootTol);
  EXPECT_NEAR(out[1], -std::acos(x), gstest::kRootTol);
}

// General cases where sin q = -N(x)/(2 g(x)) is ill-conditioned: two solutions
// share nearly one cosine (q and -q with g(x) small, or two solutions near 0),
// so the quartic barely resolves their cosines. The angles must still solve
// the equation, one per crossing.
TEST(TRI2Test, IllConditionedGeneralCases) {
  struct Case {
    const char* name;
    Tri2Coef k;
    int crossings;
  } cases[] = {
      {"four crossings, first",
       {0.93143030335646859, -0.69741429547862221, 0.41815851837581208, -0.24686726733285469,
        0.26193609865367895, -0.25028489957877909},
       4},
      {"two crossings, first",
       {-0.48914520415697849, 0.95848186236801824, 0.67742565395563892, -0.986850314496589,
        -0.37110216212590863, 0.55650084501379227},
       2},
      {"two crossings, second",
       {0.21626929763491121, 0.93772445912485169, 0.55895062042180599, -0.80151217724778401,
        -0.35777611027413347, 0.38164224637553024},
       2},
      {"four crossings, second",
       {0.23976559917463924, -0.76713567378530978, 0.55709776492097807, 0.023138196941322686,
        -0.57581805995419688, -0.28614349423797469},
       4},
      {"four crossings, third",
       {0.86496472000184776, -0.71588730801620082, 0.21858508034059998, 0.0033218439344462336,
        -0.19327004794881164, -0.87037809774418695},
       4},
  };
  for (auto& c : cases) {
    double out[4];
    int n = CallTRI2(c.k, out);
    std::string what = c.name;
    ASSERT_EQ(SignChanges(c.k), c.crossings) << what;
    EXPECT_EQ(DistinctAngles(out, n), c.crossings) << what;
    ExpectAnglesSolve(c.k, out, n, what);
  }
}

TEST(TRI2Test, ConsoleLines) {
  struct Case {
    const char* name;
    Tri2Coef k;
    int n;
    const char* text;
  } cases[] = {
      {"no linear terms, negative square",
       {1, 0, 0, 0, 0, 1},
       0,
       "\nTRI2() BC1=BS1=0 sqrt( X=-1.00000<0 ) no solution"},
      {"no linear terms, cosine squared above 1",
       {1, 0, 0, 0, 0, -2},
       0,
       "\nTRI2() BC1=BS1=0 cos2()>1 no solution"},
      {"sine only",
       {1, 0, 0, 0, 0.5, -1},
       4,
       "\nfuncall() sin()だけの関数 BC1=  0.000e+00 BCS=  0.000e+00"},
      {"sine only, cosine term below the bound",
       {1, 0, 0, 2e-8, 0.5, -1},
       4,
       "\nfuncall() sin()だけの関数 BC1=  2.000e-08 BCS=  0.000e+00"},
      {"general case prints nothing", {1, 0, 0.3, 0.2, 0.5, -1}, -1, ""},
      {"cosine only prints nothing", {2, 1, 0, -0.5, 0, -1}, 4, ""},
      {"no linear terms with a solution", {1, 0, 0, 0, 0, -0.25}, 4, ""},
  };
  for (auto& c : cases) {
    ConsoleCapture cap;
    double out[4];
    int n = CallTRI2(c.k, out);
    if (c.n >= 0) {
      EXPECT_EQ(n, c.n) << c.name;
    }
    EXPECT_EQ(cap.text(), c.text) << c.name;
  }
}

// The degenerate branches over random coefficients, and the general case:
// every angle solves the equation, and the distinct angles are as many as the
// sign changes of the left-hand side over one turn.
TEST(TRI2Test, RandomAnglesMatchSignChanges) {
  std::mt19937_64 rng(1234);
  std::uniform_real_distribution<double> u(-1, 1);
  const char* names[] = {"general", "constant quadratic part", "no linear terms", "sine only",
                         "cosine only"};
  for (int family = 0; family < 5; family++) {
    int checked = 0, skipped = 0;
    for (int iter = 0; iter < (family == 0 ? 8000 : 3000); iter++) {
      double sc = iter % 2 ? 1.0 : 10.0;
      Tri2Coef k{sc * u(rng), sc * u(rng), sc * u(rng), sc * u(rng), sc * u(rng), sc * u(rng)};
      if (family == 1) {
        k.BS2 = k.BC2;
        k.BCS = 0;
      }
      if (family == 2) k.BC1 = k.BS1 = 0;
      if (family == 3) k.BCS = k.BC1 = 0;
      if (family == 4) k.BCS = k.BS1 = 0;
      double out[4];
      int n = CallTRI2(k, out);
      std::string what = std::string(names[family]) + " " + std::to_string(k.BC2) + "," +
                         std::to_string(k.BS2) + "," + std::to_string(k.BCS) + "," +
                         std::to_string(k.BC1) + "," + std::to_string(k.BS1) + "," +
                         std::to_string(k.B0);
      ASSERT_TRUE(n >= 0 && n <= 4) << what;
      ExpectAnglesSolve(k, out, n, what);
      int want = SignChanges(k);
      if (want < 0) {
        skipped++;
        continue;
      }
      EXPECT_EQ(DistinctAngles(out, n), want) << what;
      checked++;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(checked, 20 * skipped) << names[family];
  }
}

// ----------------------------------------------------------------- TRI2q

TEST(TRI2qTest, WorkedValuesAndLines) {
  {
    ConsoleCapture cap;
    double out[2];
    ASSERT_EQ(TRI2q(1, 0, 0, -0.25, out), 1);
    EXPECT_NEAR(out[0], kPi / 3, gstest::kRounding);
    EXPECT_NEAR(out[1], -kPi / 3, gstest::kRounding);
    std::string t = cap.text();
    std::string head =
        "\n##----------2次三角関数TRI2q()---------------------------##"
        "\n  (Bc2= 1.000)*cq~2+2*(Bcs= 0.000)+(Bs2= 0.000)*sq^2+(Bx=-0.250)=0"
        "\n  al= 0.000 A= 0.500 B=-0.250 cb=-0.500"
        "\n  解 q1= 1.047 Err1=";
    EXPECT_EQ(t.substr(0, head.size()), head);
    EXPECT_NE(t.find("\n     q2=-1.047 Err2="), std::string::npos) << t;
  }
  struct Case {
    const char* name;
    double Bc2, Bcs, Bs2, Bx;
    int n;
  } cases[] = {
      {"mixed term", 0.5, 0.7, -0.3, 0.1, 1},
      {"beyond reach", 1, 0, 0, 1, 0},
      {"within 1e-4 of tangency", 1, 0, 0, -0.99999, 0},
      {"constant form (A = 0)", 1, 0, 1, -1, 0},
  };
  for (auto& k : cases) {
    double out[2];
    int n = TRI2q(k.Bc2, k.Bcs, k.Bs2, k.Bx, out);
    ASSERT_EQ(n, k.n) << k.name;
    for (int i = 0; i < 2; i++) {
      if (n == 0) {
        EXPECT_EQ(out[i], 1000.0) << k.name;
        continue;
      }
      double c = std::cos(out[i]), s = std::sin(out[i]);
      EXPECT_NEAR(k.Bc2 * c * c + 2 * k.Bcs * c * s + k.Bs2 * s * s + k.Bx, 0, gstest::kRounding)
          << k.name;
      EXPECT_LE(std::fabs(out[i]), PI);
    }
  }
}
