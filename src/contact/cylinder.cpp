#include "contact/cylinder.h"
namespace gs {
// placeholder until the cylinder solver lands
int FingerCylinderContact(double, const Vec3&, const Mat3&, double&, Vec3&, Vec3&, Vec3&) { return 0; }
}  // namespace gs
