#include "equations/equations.h"

namespace gs {
// placeholder until the solvers land
int TRI1(double, double, double, double*) { return 0; }
int TRI2(double, double, double, double, double, double, double*) { return 0; }
int TRI2q(double, double, double, double, double*) { return 0; }
}  // namespace gs
