// Equation solvers: real roots of polynomials up to degree four, and the
// trigonometric equations that contact conditions reduce to.
#pragma once

namespace gs {

// ---- polynomials (monic; real roots first, a complex pair as (real, |imag|))
double CubeRoot(double x);                           // real cube root, with the sign of x
int Quadratic(const double coef[2], double out[2]);  // x^2 + 2B x + C: 2 or 0 real roots
int Cubic(const double coef[3], double out[3]);      // x^3 + a x^2 + b x + c: 3 or 1
int Quartic(const double coef[4], double out[4]);    // x^4 + a x^3 + b x^2 + c x + d: 4, 2, 0
// Up to ten finite-difference Newton steps, each at most 0.01, on the monic
// x^n + coef[0] x^(n-1) + ... from x, until the value is within 1e-7; returns the root.
double PolishRoot(int n, double x, const double* coef);
// Real roots of A[0] + A[1] x + ... + A[4] x^4, of the degree of the highest coefficient
// above 1e-5; a root within 1e-6 of the first or the last one kept is dropped. Prints the
// degree taken and the roots. Returns how many roots xx holds (0: none, or no coefficient
// above 1e-5).
int SolvePolynomial(const double A[5], double xx[4]);  // A[0] + A[1] x + ... ; distinct roots

// ---- trigonometric equations (angles wrapped into [-pi, pi])
// A cos q + B sin q + C = 0: 0 or 2 angles.
int TRI1(double A, double B, double C, double out[2]);
// BC2 c^2 + BS2 s^2 + 2 BCS c s + 2 BC1 c + 2 BS1 s + B0 = 0: 0..4 angles.
int TRI2(double BC2, double BS2, double BCS, double BC1, double BS1, double B0, double out[4]);
// Bc2 c^2 + 2 Bcs c s + Bs2 s^2 + Bx = 0: 1 (two angles) or 0.
int TRI2q(double Bc2, double Bcs, double Bs2, double Bx, double out[2]);

}  // namespace gs
