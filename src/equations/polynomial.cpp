#include "equations/equations.h"

namespace gs {
// placeholder until the solvers land
double CubeRoot(double) { return 0.0; }
int Quadratic(const double*, double*) { return 0; }
int Cubic(const double*, double*) { return 1; }
int Quartic(const double*, double*) { return 0; }
double PolishRoot(int, double x, const double*) { return x; }
int SolvePolynomial(const double*, double*) { return 0; }
}  // namespace gs
