// Equation solvers: real roots of polynomials up to degree four, and the
// trigonometric equations that contact conditions reduce to.
#pragma once

namespace gs {

// ---- polynomials (monic; real roots first, a complex pair as (real, |imag|))
double CubeRoot(double x);
int Quadratic(const double coef[2], double out[2]);  // x^2 + 2B x + C: 2 or 0 real roots
int Cubic(const double coef[3], double out[3]);      // x^3 + a x^2 + b x + c: 3 or 1
int Quartic(const double coef[4], double out[4]);    // x^4 + a x^3 + b x^2 + c x + d: 4, 2, 0
double PolishRoot(int n, double x, const double* coef);
int SolvePolynomial(const double A[5], double xx[4]);  // A[0] + A[1] x + ... ; distinct roots

// ---- trigonometric equations (angles wrapped into [-pi, pi])
// A cos q + B sin q + C = 0: 0 or 2 angles.
int TRI1(double A, double B, double C, double out[2]);
// BC2 c^2 + BS2 s^2 + 2 BCS c s + 2 BC1 c + 2 BS1 s + B0 = 0: 0..4 angles.
int TRI2(double BC2, double BS2, double BCS, double BC1, double BS1, double B0, double out[4]);
// Bc2 c^2 + 2 Bcs c s + Bs2 s^2 + Bx = 0: 1 (two angles) or 0.
int TRI2q(double Bc2, double Bcs, double Bs2, double Bx, double out[2]);

}  // namespace gs
