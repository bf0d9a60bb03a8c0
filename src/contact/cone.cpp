#include "contact/cone.h"
namespace gs {
// placeholder until the cone solver lands
int FingerConeContact(double, const Vec3&, double, double, double, const Mat3&, double&, Vec3&, Vec3&, Vec3&) { return 0; }
}  // namespace gs
