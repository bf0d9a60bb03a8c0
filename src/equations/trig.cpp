// Trigonometric equations in one joint angle: the first-degree form (TRI1), the
// general second-degree form (TRI2) and the pure quadratic form (TRI2q).
#include <cmath>

#include "base/console.h"
#include "equations/equations.h"
#include "equations/tolerances.h"
#include "geom/geom.h"

namespace gs {

namespace {

// TRI1 and TRI2 wrap with these; TRI2q uses PI and PI2.
constexpr double kWrapPi = 3.1415926535898;
constexpr double kWrapTurn = 6.2831853071796;

double WrapOnce(double q) {
  if (q < -kWrapPi) return q + kWrapTurn;
  if (q > kWrapPi) return q - kWrapTurn;
  return q;
}

// a2 x^2 + 2 a1 x + a0 = 0 for x = sin q (sine) or x = cos q; each root inside
// [-1, 1] (after a small clamp) gives its two angles. Returns the angle count.
int ReducedQuadratic(double a2, double a1, double a0, bool sine, double out[4]) {
  double xs[2];
  int nx = 0;
  if (std::fabs(a2) < kTrigZero) {
    if (std::fabs(a1) <= kTrigZero) return 0;
    xs[nx++] = -a0 / (2.0 * a1);
  } else {
    double disc = a1 * a1 - a2 * a0;
    if (disc <= -kTrigDiscZero) return 0;
    if (disc < 0.0) disc = 0.0;
    double sd = std::sqrt(disc);
    xs[nx++] = (-a1 + sd) / a2;
    xs[nx++] = (-a1 - sd) / a2;
  }
  int n = 0;
  for (int i = 0; i < nx; i++) {
    double x = xs[i];
    if (x <= -kUnitBeyond || x >= kUnitBeyond) continue;
    if (x < -1.0) x = -1.0;
    if (x > 1.0) x = 1.0;
    if (sine) {
      double q = std::asin(x);
      out[n++] = q;
      out[n++] = q >= 0.0 ? PI - q : -PI - q;
    } else {
      double q = std::acos(x);
      out[n++] = q;
      out[n++] = -q;
    }
  }
  return n;
}

// No linear terms: rotate to the principal axes of the quadratic form.
int NoLinearTerms(double BC2, double BS2, double BCS, double B0, double dd, double out[4]) {
  double phi = dd != 0.0 ? std::atan(2.0 * BCS / dd) / 2.0 : (BCS >= 0.0 ? PIQ : -PIQ);
  double c = std::cos(phi), s = std::sin(phi);
  double l1 = BC2 * c * c + 2.0 * BCS * c * s + BS2 * s * s;
  double l2 = BC2 * s * s - 2.0 * BCS * c * s + BS2 * c * c;
  double t = (-B0 - l2) / (l1 - l2);  // cos^2 of the angle from the axis phi
  if (t <= -kSquareSlack) {
    con_printf("\nTRI2() BC1=BS1=0 sqrt( X=%8.5f<0 ) no solution", t);
    return 0;
  }
  if (t >= kUnitBeyond) {
    con_printf("\nTRI2() BC1=BS1=0 cos2()>1 no solution");
    return 0;
  }
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  double psi = std::atan2(std::sqrt(1.0 - t), std::sqrt(t));
  out[0] = phi + psi;
  out[1] = phi + psi - PI;
  out[2] = phi - psi;
  out[3] = phi - psi + PI;
  return 4;
}

struct Tri2Coef {
  double BC2, BS2, BCS, BC1, BS1, B0;
};

double Lhs(const Tri2Coef& k, double c, double s) {
  return k.BC2 * c * c + k.BS2 * s * s + 2.0 * (k.BCS * c * s + k.BC1 * c + k.BS1 * s) + k.B0;
}

// Newton on the unsquared equation in the angle itself, from q, with the
// solutions dq[0..nd) divided out (so that it finds another one). True when it
// lands on a solution; q then holds it.
bool NewtonAngle(const Tri2Coef& k, double scale, const double* dq, int nd, double& q) {
  double c = std::cos(q), s = std::sin(q);
  double f = Lhs(k, c, s);
  for (int it = 0; it < 10 && std::fabs(f) > kAngleDone * scale; it++) {
    double df = 2.0 * ((k.BS2 - k.BC2) * c * s + k.BCS * (c * c - s * s) - k.BC1 * s + k.BS1 * c);
    for (int j = 0; j < nd; j++) {
      double h = std::tan((q - dq[j]) / 2.0);
      if (h == 0.0) return false;
      df -= f / (2.0 * h);
    }
    if (df == 0.0) return false;
    double step = f / df;
    if (std::fabs(step) > 0.5) return false;
    q -= step;
    c = std::cos(q);
    s = std::sin(q);
    f = Lhs(k, c, s);
  }
  return std::fabs(f) <= kAngleSolves * scale;
}

bool Taken(const double* out, int n, double q, double tol) {
  for (int i = 0; i < n; i++)
    if (std::fabs(std::remainder(out[i] - q, kWrapTurn)) <= tol) return true;
  return false;
}

// The angle of a quartic root x when the direct formula fails: sin q =
// -N(x)/(2 g(x)) is ill-conditioned when g(x) is small, and x itself is barely
// resolved when two solutions share nearly one cosine (q and -q, or two
// solutions near 0 or pi). Starts are the first estimate and +-acos x; a
// solution not yet taken is preferred, found with the taken ones divided out
// when plain Newton only finds those again.
bool RepairAngle(const Tri2Coef& k, double scale, double x, bool haveFirst, double first,
                 const double* out, int n, double& q) {
  double xc = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
  double a = std::acos(xc);
  double start[3];
  int ns = 0;
  if (haveFirst) start[ns++] = first;
  start[ns++] = a;
  if (a != 0.0) start[ns++] = -a;
  bool found = false;
  double dup = 0.0;
  for (int i = 0; i < ns; i++) {
    double t = start[i];
    if (!NewtonAngle(k, scale, nullptr, 0, t)) continue;
    if (!Taken(out, n, t, kSameAngle)) {
      q = t;
      return true;
    }
    if (!found) dup = t;
    found = true;
  }
  for (int i = 0; i < ns && n > 0; i++) {
    double t = start[i];
    if (Taken(out, n, t, kNearAngle)) t += kOffPole;  // off the divided-out pole
    if (NewtonAngle(k, scale, out, n, t) && !Taken(out, n, t, kSameAngle)) {
      q = t;
      return true;
    }
  }
  q = dup;  // a true double solution
  return found;
}

// Both sin q and cos q appear: a quartic in x = cos q, then sin q from the
// unsquared equation, one angle per root.
int GeneralCase(const Tri2Coef& k, double s, double dd, double den, double out[4]) {
  const double BCS = k.BCS, BC1 = k.BC1, BS1 = k.BS1;
  double cq[4] = {4.0 * (BC1 * dd + 2.0 * BCS * BS1) / den,
                  2.0 * (2.0 * (BC1 * BC1 + BS1 * BS1 - BCS * BCS) + dd * s) / den,
                  4.0 * (BC1 * s - 2.0 * BCS * BS1) / den, (s * s - 4.0 * BS1 * BS1) / den};
  double xs[4];
  int nx = Quartic(cq, xs);
  if (nx == 0) return 0;
  for (int i = 0; i < nx; i++) {
    double x = xs[i];
    if (std::fabs(x) > 1.0) continue;
    double res = (((x + cq[0]) * x + cq[1]) * x + cq[2]) * x + cq[3];
    if (std::fabs(res) >= kQuarticResidual) xs[i] = PolishRoot(4, x, cq);
  }

  double scale = std::fabs(k.BC2) + std::fabs(k.BS2) + std::fabs(k.B0) +
                 2.0 * (std::fabs(BCS) + std::fabs(BC1) + std::fabs(BS1));
  int n = 0;
  for (int i = 0; i < nx; i++) {
    double x = xs[i];
    double g = BCS * x + BS1;
    if (std::fabs(g) > kTrigZero) {
      double sq = -((dd * x + 2.0 * BC1) * x + s) / (2.0 * g);
      bool accepted = std::fabs(sq) < 1.0;
      double q = 0.0;
      if (accepted) {
        q = std::atan2(sq, x);
        double r = std::sqrt(x * x + sq * sq);
        if (std::fabs(Lhs(k, x / r, sq / r)) <= kAngleResidual * scale &&
            !Taken(out, n, q, kNearAngle)) {
          out[n++] = q;
          continue;
        }
      } else if (std::fabs(x) > kUnitBeyond) {
        continue;
      }
      // the angle misses the equation, repeats one already found, or was
      // rejected although |x| <= 1: the formula lost it, so look for it directly
      if (RepairAngle(k, scale, x, accepted, q, out, n, q)) out[n++] = q;
      continue;
    }
    // g(x) = 0: the equation factors as (cos q - x)(...); that replaces the rest.
    if (std::fabs(BCS) > kTrigZero) {
      double u = dd / BCS;
      n = TRI1(u, 2.0, (2.0 * BC1 - BS1 * u) / BCS, out);
      double w = -BS1 / BCS;
      if (std::fabs(w) <= 1.0) {
        double sw = std::sqrt(1.0 - w * w);
        out[n++] = std::atan2(sw, w);
        out[n++] = std::atan2(-sw, w);
      }
    } else {
      double qc[2] = {BC1 / dd, s / dd};
      double r[2];
      n = 0;
      int nr = Quadratic(qc, r);
      for (int j = 0; j < nr; j++) {
        if (std::fabs(r[j]) > 1.0) continue;
        double sr = std::sqrt(1.0 - r[j] * r[j]);
        out[n++] = std::atan2(sr, r[j]);
        out[n++] = std::atan2(-sr, r[j]);
      }
    }
    break;
  }
  return n;
}

}  // namespace

int TRI1(double A, double B, double C, double out[2]) {
  out[0] = out[1] = 0.0;
  double f = std::sqrt(A * A + B * B);
  if (f < kTrigZero && std::fabs(C) < kTrigZero) {  // every angle is a solution
    out[1] = PI;
    return 2;
  }
  if (f < kTrigZero) return 0;
  double Cp = C;
  if (std::fabs(std::fabs(C) - f) < kTangency) Cp = C > 0.0 ? f : -f;  // snap to tangency
  if (std::fabs(Cp) > f) return 0;
  double g = std::atan2(B, A);
  double h = std::acos(-Cp / f);
  out[0] = WrapOnce(g + h);
  out[1] = WrapOnce(g - h);
  return 2;
}

int TRI2(double BC2, double BS2, double BCS, double BC1, double BS1, double B0, double out[4]) {
  double s = B0 + BS2;
  double dd = BC2 - BS2;
  double den = dd * dd + 4.0 * BCS * BCS;
  int n;
  if (std::fabs(den) <= kTrigZero) {  // linear in cos q and sin q
    if (std::fabs(BC1) <= kTrigZero && std::fabs(BS1) <= kTrigZero) {
      out[0] = out[1] = out[2] = out[3] = 0.0;
      return 1;
    }
    n = TRI1(2.0 * BC1, 2.0 * BS1, s, out);
  } else if (std::fabs(BC1) + std::fabs(BS1) <= kTrigZero) {
    n = NoLinearTerms(BC2, BS2, BCS, B0, dd, out);
  } else if (std::fabs(BCS) + std::fabs(BC1) < kTrigZero) {
    con_printf("\nfuncall() sin()だけの関数 BC1=%11.3e BCS=%11.3e", BC1, BCS);
    n = ReducedQuadratic(BS2 - BC2, BS1, B0 + BC2, true, out);
  } else if (std::fabs(BCS) + std::fabs(BS1) < kTrigZero) {
    n = ReducedQuadratic(BC2 - BS2, BC1, B0 + BS2, false, out);
  } else {
    n = GeneralCase({BC2, BS2, BCS, BC1, BS1, B0}, s, dd, den, out);
  }
  for (int i = 0; i < n; i++) out[i] = WrapOnce(out[i]);
  return n;
}

int TRI2q(double Bc2, double Bcs, double Bs2, double Bx, double out[2]) {
  con_printf("\n##----------2次三角関数TRI2q()---------------------------##");
  con_printf("\n  (Bc2=%6.3f)*cq~2+2*(Bcs=%6.3f)+(Bs2=%6.3f)*sq^2+(Bx=%6.3f)=0", Bc2, Bcs, Bs2, Bx);
  double al = std::atan2(Bcs, (Bc2 - Bs2) / 2.0);
  double A = std::sqrt((Bc2 - Bs2) * (Bc2 - Bs2) / 4.0 + Bcs * Bcs);
  double B = -((Bc2 + Bs2) / 2.0 + Bx);
  // A = 0 leaves no isolated angle; mark it like the no-solution slots
  double cb = A > 0.0 ? B / A : kNoAngle;
  con_printf("\n  al=%6.3f A=%6.3f B=%6.3f cb=%6.3f", al, A, B, cb);
  if (std::fabs(cb) <= 1.0 - eps1e4) {
    double h = std::acos(cb);
    double q[2] = {(al + h) / 2.0, (al - h) / 2.0};
    double err[2];
    for (int i = 0; i < 2; i++) {
      if (q[i] < -PI) q[i] += PI2;
      if (q[i] > PI) q[i] -= PI2;
      double c = std::cos(q[i]), sn = std::sin(q[i]);
      err[i] = Bc2 * c * c + 2.0 * Bcs * c * sn + Bs2 * sn * sn + Bx;
      out[i] = q[i];
    }
    con_printf("\n  解 q1=%6.3f Err1=%11.3e", q[0], err[0]);
    con_printf("\n     q2=%6.3f Err2=%11.3e", q[1], err[1]);
    return 1;
  }
  out[0] = out[1] = kNoAngle;
  return 0;
}

}  // namespace gs
