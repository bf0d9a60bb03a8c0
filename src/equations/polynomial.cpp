// Closed-form real-root finders for monic polynomials up to degree four. Every
// place where a formula loses precision has a threshold and a second formula.
#include <cmath>

#include "base/console.h"
#include "geom/print.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"

namespace gs {

namespace {

// Shared by Cubic and the resolvent of Quartic: the one real root t of the
// shifted cubic t^3 + 3q t + 2r = 0 when D = q^3/r^2 + 1 > 0, and A, B of
// Cardano's form (the complex pair has imaginary component 0.8660254 |A + B|).
double CardanoRoot(double q, double r, double D, double& A, double& B) {
  // With t = B - A and A B = q, the cubic requires A^3 - B^3 = 2r, which this A satisfies. Both
  // terms under the cube root share the sign of r, so A is not zero as long as r is not.
  A = CubeRoot((std::sqrt(D) + 1.0) * r);
  B = q / A;
  if (q >= 0.0) {
    // B - A without cancellation
    double A2 = A * A;
    // For t^3 + 3t - 4 = 0, q = 1 and r = -2 give A = -1.618 and B = -0.618, and this form returns
    // 1. For negative q, A and B differ in sign and the plain difference loses nothing.
    return -2.0 * r * A2 / ((A2 + q) * A2 + q * q);
  }
  return B - A;
}

double Horner(int n, double x, const double* coef) {
  // Starts at 1 for the leading coefficient, which coef leaves out.
  double v = 1.0;
  for (int i = 0; i < n; i++) v = v * x + coef[i];
  return v;
}

}  // namespace

double CubeRoot(double x) {
  // Zero would divide by d = 0 below.
  if (x == 0.0) return 0.0;
  double c = std::fabs(x);
  double d = std::pow(c, 1.0 / 3.0);
  double e = (d + 3.0 * c / (2.0 * d * d + c / d)) / 2.0;  // one Halley step
  return x < 0.0 ? -e : e;
}

int Quadratic(const double coef[2], double out[2]) {
  double B = coef[0], C = coef[1];
  if (std::fabs(C) <= kPolyZero) {
    out[0] = -2.0 * B;
    out[1] = 0.0;
    return 2;
  }
  // B is half the linear coefficient, hence no factor 4. For x^2 - 6x + 8, B = -3 and disc = 1
  // give 4, then 8 / 4 = 2. A double root counts as two.
  double disc = B * B - C;
  if (disc < 0.0) {
    out[0] = -B;
    out[1] = std::sqrt(-disc);
    return 0;
  }
  // larger root first, the other from the product: no cancellation
  double x1 = B > 0.0 ? -B - std::sqrt(disc) : std::sqrt(disc) - B;
  out[0] = x1;
  out[1] = C / x1;
  return 2;
}

int Cubic(const double coef[3], double out[3]) {
  double a = coef[0], b = coef[1], c = coef[2];
  if (std::fabs(c) <= kPolyZero) {
    out[0] = 0.0;
    double qc[2] = {a / 2.0, b};
    return Quadratic(qc, out + 1) + 1;
  }
  // The shift x = t - p removes the square term and leaves t^3 + 3q t + 2r = 0.
  double p = a / 3.0;
  double p2 = p * p;
  double q = b / 3.0 - p2;
  double r = ((2.0 * p2 - b) * p + c) / 2.0;
  if (std::fabs(q) * kCubeRatio < p2) q = 0.0;

  int n;
  // Here r is negligible beside p^3, so the cubic is t (t^2 + 3q) = 0, with one root at t = 0.
  if (p2 * std::fabs(p) > kCubeRatio * std::fabs(r)) {
    out[0] = -p;
    if (3.0 * q > 0.0) {
      out[1] = -p;
      out[2] = std::sqrt(3.0 * q);
      n = 1;
    } else {
      double s = std::sqrt(-3.0 * q);
      out[1] = -s - p;
      out[2] = s - p;
      n = 3;
    }
  } else {
    // r can't be 0 here: with p = 0 it is c / 2, and with any other p the test above would have
    // taken it. The sign of D tells one real root (positive) from three (negative).
    double D = q * q * q / (r * r) + 1.0;
    if (std::fabs(D) < kCubicDoubleRoot) {
      double u = CubeRoot(r);
      out[0] = u - p;
      out[1] = u - p;
      out[2] = -2.0 * u - p;
      n = 3;
    } else if (D > 0.0) {
      double A, B;
      double t = CardanoRoot(q, r, D, A, B);
      out[0] = t - p;
      out[1] = -0.5 * t - p;
      out[2] = 0.8660254 * std::fabs(A + B);
      n = 1;
    } else {
      // Trigonometric form for three real roots, where tan(3 phi) = sqrt(-D). For t^3 - 3t + 1, D
      // = -3 and phi is 20 degrees, giving -1.879, 1.532 and 0.347.
      double phi = std::atan(std::sqrt(-D)) / 3.0;
      double s = std::sqrt(-q);
      if (r >= 0.0) s = -s;
      double cc = s * std::cos(phi);
      double dd = 1.732051 * s * std::sin(phi);
      out[0] = 2.0 * cc - p;
      out[1] = -cc - dd - p;
      out[2] = -cc + dd - p;
      n = 3;
    }
  }

  // Refine small roots from the product of the roots, or deflate by a large one.
  bool deflate = false;
  // The product of the roots is -c, so the real root times the squared modulus m of the pair gives
  // it too. A real root at least ten times the modulus is used to recompute the pair instead.
  if (n == 1) {
    double m = out[1] * out[1] + out[2] * out[2];
    double x2 = out[0] * out[0];
    if (0.01 * x2 >= m) {
      deflate = true;
    } else if (x2 < m) {
      out[0] = -c / m;
    }
  } else {
    // -p is the mean of the roots, so they can't all be below this bound; when two are, the third
    // is moved to out[0] for the deflation.
    double e = 0.05 * std::fabs(p);
    bool s0 = std::fabs(out[0]) < e, s1 = std::fabs(out[1]) < e, s2 = std::fabs(out[2]) < e;
    int small = s0 + s1 + s2;
    if (small == 1) {
      if (s2) {
        out[2] = -c / (out[0] * out[1]);
      } else if (s1) {
        out[1] = -c / (out[0] * out[2]);
      } else {
        out[0] = -c / (out[1] * out[2]);
      }
    } else if (small >= 2) {
      deflate = true;
      if (s1 && s2) {
        // out[0] is the large one
      } else if (s0 && s2) {
        out[0] = out[1];
      } else {
        out[0] = out[2];
      }
    }
  }
  if (deflate) {
    double s = out[0];
    // Divides the cubic by (x - s). Roots 100, 1.5 and 1 have a = -102.5, b = 251.5, c = -150: d =
    // 250, den = -10000 and g = -0.01 leave x^2 - 2.5x + 1.5.
    double d = c / s + b;
    double den = a * s + d;  // equals -s^2 for an exact root
    // s is the dominant root, so den is far from zero; guard the degenerate rest
    if (s != 0.0 && den != 0.0) {
      double g = s / den;
      double qc[2] = {d * g / 2.0, c * g};
      n = Quadratic(qc, out + 1) + 1;
    }
  }
  return n;
}

int Quartic(const double coef[4], double out[4]) {
  double a = coef[0], b = coef[1], c = coef[2], d = coef[3];
  if (std::fabs(d) <= kPolyZero) {
    out[0] = 0.0;
    return Cubic(coef, out + 1) + 1;
  }
  double P = a * c - 4.0 * d;
  double Q = 4.0 * b * d - c * c - a * a * d;
  // The factors have real M1 and M2 only for y >= h, since ((M1 - M2) / 2)^2 = y - h.
  double h = b - a * a / 4.0;

  // One root y of the resolvent y^3 - b y^2 + P y + Q = 0 (y = N1 + N2).
  double cand[3];
  int nc;
  double y;
  if (std::fabs(Q) <= kPolyZero) {
    double qc[2] = {-b / 2.0, P};
    double yy[2];
    if (Quadratic(qc, yy) == 2) {
      cand[0] = 0.0;
      cand[1] = yy[0];
      cand[2] = yy[1];
      nc = 3;
    } else {
      y = 0.0;
      nc = 1;
    }
  } else {
    double p = b / 3.0;
    double p2 = p * p;
    double q = P / 3.0 - p2;
    double r = ((P - 2.0 * p2) * p + Q) / 2.0;
    if (std::fabs(q) * kCubeRatio < p2) q = 0.0;
    if (p2 * std::fabs(p) > kCubeRatio * std::fabs(r)) {
      if (q < 0.0) {
        double s = std::sqrt(-3.0 * q);
        cand[0] = p;
        cand[1] = p - s;
        cand[2] = p + s;
        nc = 3;
      } else {
        y = p;
        nc = 1;
      }
    } else {
      double D = q * q * q / (r * r) + 1.0;
      // Snapping to 0 sends a near double root to the three-root branch, so that both of its
      // values become candidates.
      if (std::fabs(D) < kResolventDoubleRoot) D = 0.0;
      if (D <= 0.0) {
        double phi = std::atan(std::sqrt(-D)) / 3.0;
        double s = std::sqrt(-q);
        if (r >= 0.0) s = -s;
        double cc = s * std::cos(phi);
        double dd = 1.732051 * s * std::sin(phi);
        cand[0] = p + 2.0 * cc;
        cand[1] = p - cc - dd;
        cand[2] = p - cc + dd;
        nc = 3;
      } else {
        double A, B;
        double t = CardanoRoot(q, r, D, A, B);
        y = t + p;
        double yc = p - t / 2.0;
        // A small y has lost digits in t + p; the product of the resolvent's roots, -Q, restores
        // them.
        if (10.0 * std::fabs(y) < std::fabs(p)) {
          double AB = A + B;
          y = -Q / (yc * yc + 0.75 * AB * AB);
        }
        if (y < h && D < kResolventNearDouble) y = yc;
        nc = 1;
      }
    }
  }
  if (nc == 3) {
    double lo = cand[0], hi = cand[0];
    for (int i = 1; i < 3; i++) {
      if (cand[i] < lo) lo = cand[i];
      if (cand[i] > hi) hi = cand[i];
    }
    // The resolvent is never positive at h, so its largest root is at or above h and keeps M1 and
    // M2 real. The lowest is preferred only if it also qualifies and is larger in size.
    y = hi;
    if (lo >= h && std::fabs(lo) > std::fabs(hi)) y = lo;
  }

  // The two quadratic factors (x^2 + M1 x + N1)(x^2 + M2 x + N2).
  double M1, M2, N1, N2;
  if (y == 0.0) {
    if (d < 0.0) {
      N1 = std::sqrt(-d);
      N2 = -N1;
    } else {
      N1 = N2 = 0.0;
    }
    if (b == 0.0) {
      if (a * c >= 0.0) {
        M1 = 0.0;
        M2 = a;
      } else {
        M1 = a;
        M2 = 0.0;
      }
    } else {
      double m = a / 2.0;
      double D2 = m * m - b;
      if (D2 < 0.0) {
        M1 = M2 = m;
      } else {
        double s = std::sqrt(D2);
        double t = m >= 0.0 ? m + s : m - s;
        // With N2 = -N1 and N1 >= 0, c = N1 (M2 - M1), so the sign of c decides which factor gets
        // the larger M. For (x^2 + x + 1)(x^2 + 3x - 1), t = 3 and c = 2 put 3 into M2.
        bool tFirst = m >= 0.0 ? c < 0.0 : c >= 0.0;
        if (tFirst) {
          M1 = t;
          M2 = b / t;
        } else {
          M1 = b / t;
          M2 = t;
        }
      }
    }
  } else {
    double h2 = y / 2.0;
    // E is ((N1 - N2) / 2)^2. If it is large enough, M1 and M2 follow from M1 + M2 = a and M1 N2 +
    // M2 N1 = c; otherwise the division by N1 - N2 would magnify rounding.
    double E = h2 * h2 - d;
    if (kApartRatio * E >= h2 * h2) {  // N1 and N2 well apart
      double sE = std::sqrt(E);
      N1 = y >= 0.0 ? h2 + sE : h2 - sE;
      N2 = N1 != 0.0 ? d / N1 : y;
      M1 = (a * N1 - c) / (N1 - N2);
      M2 = (c - a * N2) / (N1 - N2);
    } else {
      double G = b - y, am = a / 2.0;
      double F = am * am - G;
      if (F < 0.0) F = 0.0;
      double sF = std::sqrt(F);
      M1 = am >= 0.0 ? am + sF : am - sF;
      M2 = M1 != 0.0 ? G / M1 : a;
      // Now the M are far enough apart to divide by their difference, and the N follow from their
      // sum y and the same equation for c.
      if (kApartRatio * F >= std::fabs(b) + std::fabs(y) + am * am) {
        N1 = (M1 * y - c) / (M1 - M2);
        N2 = (c - M2 * y) / (M1 - M2);
      } else {
        if (E < 0.0) E = 0.0;
        double sE = std::sqrt(E);
        N1 = y >= 0.0 ? h2 + sE : h2 - sE;
        N2 = N1 != 0.0 ? d / N1 : y;
        // Both pairs are close, so each was found from its own sum and product, which doesn't say
        // which M goes with which N. The pairing that reproduces c better is kept.
        double e1 = std::fabs(M1 * N2 + N1 * M2 - c);
        double e2 = std::fabs(M2 * N2 + N1 * M1 - c);
        if (e2 <= e1) {
          double t = M1;
          M1 = M2;
          M2 = t;
        }
      }
    }
  }

  // Real roots first; a lone complex pair of the first factor goes last.
  double w[4];
  double f1[2] = {M1 / 2.0, N1};
  int r1 = Quadratic(f1, w);
  // The pair moves to the back because the next call writes at w + r1, which is w itself here.
  if (r1 == 0) {
    w[2] = w[0];
    w[3] = w[1];
  }
  double f2[2] = {M2 / 2.0, N2};
  int r2 = Quadratic(f2, w + r1);
  for (int i = 0; i < 4; i++) out[i] = w[i];
  return r1 + r2;
}

double PolishRoot(int n, double x, const double* coef) {
  double P = Horner(n, x, coef);
  int k = 0;
  do {
    k++;
    double Ph = Horner(n, x + kPolishStep, coef);
    double dP = Ph - P;
    // A flat difference leaves no direction to step in, and would divide by zero.
    if (dP == 0.0) return x;
    double step = kPolishStep * P / dP;
    if (step > kPolishStepCap) step = kPolishStepCap;
    if (step < -kPolishStepCap) step = -kPolishStepCap;
    x -= step;
    P = Horner(n, x, coef);
  } while (std::fabs(P) > kPolishResidual && k < 10);
  return x;
}

int SolvePolynomial(const double A[5], double xx[4]) {
  double x[4];
  int solN = 0;
  if (std::fabs(A[4]) > eps1e5) {
    con_printf("\n4th-Eq. A[4]=%7.4f", A[4]);
    double c4[4] = {A[3] / A[4], A[2] / A[4], A[1] / A[4], A[0] / A[4]};
    solN = Quartic(c4, x);
  } else if (std::fabs(A[3]) > eps1e5) {
    con_printf("\n3rd-Eq. A[4]=0,A[3]=%7.4f", A[3]);
    double c3[3] = {A[2] / A[3], A[1] / A[3], A[0] / A[3]};
    solN = Cubic(c3, x);
  } else {
    con_printf("\n2nd-Eq. A[2]=%7.4f", A[2]);
    if (std::fabs(A[2]) > eps1e5) {
      // Halved because Quadratic expects 2B as the linear coefficient.
      double c2[2] = {A[1] / A[2] / 2.0, A[0] / A[2]};
      solN = Quadratic(c2, x);
    } else {
      con_printf("\n1st-Eq. A[1]=%7.4f", A[1]);
      if (std::fabs(A[1]) > eps1e5) {
        x[0] = -A[0] / A[1];
        solN = 1;
      }
    }
  }
  if (solN == 0) return 0;

  xx[0] = x[0];
  int solM = 1;
  // Only the first solN entries are real roots; parts of a complex pair come after them. For x^3 -
  // 3x + 2, Cubic yields 1, 1, -2, and xx keeps 1 and -2.
  for (int i = 1; i < solN; i++) {
    if (std::fabs(x[i] - xx[0]) > eps1e6 && std::fabs(x[i] - xx[solM - 1]) > eps1e6) {
      xx[solM++] = x[i];
    }
  }
  con_printf("\n##------4thEqation()解 solN=%d solM=%d------##", solN, solM);
  con_printf("\n  x[] =");
  prtVec(0, solN - 1, x);
  con_printf("\n  xx[]=");
  prtVec(0, solM - 1, xx);
  return solM;
}

}  // namespace gs
