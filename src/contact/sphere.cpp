#include "contact/sphere.h"
namespace gs {
// placeholder until the sphere solver lands
int FingerSphereContact(double, const Vec3&, double, const Mat3&, double&, double&, Vec3&, Vec3&, Vec3&) { return 0; }
}  // namespace gs
