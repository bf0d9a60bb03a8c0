// Work and contact drawing. w(p) = rwG + EwG*p takes a point of the work frame
// into the base frame.
#include <cmath>

#include <vector>

#include "grasp/records.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "work/work.h"

namespace gs {

namespace {
const float kRed[4] = {1.0f, 0.0f, 0.0f, 0.0f};
const float kRedCylinder[4] = {1.0f, 0.0f, 0.0f, 0.3f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr double kThinLine = 0.05;     // mm, generator lines
constexpr double kEdgeLine = 2.0;      // mm, cuboid edges and face lines
constexpr double kContactBall = 2.5;   // mm
constexpr double kNormalArrow = 40.0;  // mm
constexpr int kGenerators = 12;
constexpr size_t kMeshEdgesDrawn = 6000;  // a mesh with more edges is drawn without them

// EwG turns first and rwG shifts afterwards, so x, y and z are measured along the axes of the
// work.
Vec3 w(const Vec3& rwG, const Mat3& EwG, double x, double y, double z) {
  return VecAdd(rwG, MatVec(EwG, Vec3{x, y, z}));
}

// The columns of E are the axes of the frame. Circles use only phi and theta, as psi merely spins
// them in their own plane; the box needs all three.
void euler(const Mat3& E, double& phi, double& theta, double& psi) {
  FrameZYZ(MatCol(E, 0), MatCol(E, 1), MatCol(E, 2), phi, theta, psi);
}
}  // namespace

void usrDrawWork(const char* work, const Vec3& rwG, const Mat3& EwG) {
  // The second character selects the shape, so work must hold at least one character before its
  // terminator. Anything but '2' to '5' is drawn as a sphere. The sizes come from the shared Work
  // record, while the pose is the caller's.
  switch (work[1]) {
    case '2':
      usrDrawCylinderWork(rwG, EwG, Work.aCyl, Work.hCyl, kRedCylinder);
      break;
    case '3':
      usrDrawConeWork(rwG, EwG, Work.aCone, Work.hCone, kRed);
      break;
    case '4':
      usrDrawCuboidWork(rwG, EwG, Work.aCub, Work.bCub, Work.cCub, kRed);
      break;
    case '5':
      usrDrawMeshWork(rwG, EwG, kRed);
      break;
    default:
      usrDrawSphereWork(rwG, EwG, Work.aSph, kRed);
      break;
  }
}

void usrDrawSphereWork(const Vec3& rwG, const Mat3& EwG, double aSph, const float col[4]) {
  double phi, theta, psi;
  // Six full circles 30 degrees apart give twelve half meridians; i = 6 would repeat the first.
  for (int i = 0; i <= 5; i++) {  // meridians: planes through the work z axis
    const double a = i * PI / 6.0, ca = std::cos(a), sa = std::sin(a);
    // The third column, (ca, sa, 0), is the normal of the circle. It is level in the work frame,
    // so the plane holds the z axis: i = 0 gives normal x and a circle in the y-z plane.
    const Mat3 R = MatRows({-sa, 0.0, ca}, {ca, 0.0, sa}, {0.0, 1.0, 0.0});
    euler(MatMul(EwG, R), phi, theta, psi);
    usrDrawCircle(phi, theta, rwG, aSph, kBlack);
  }
  euler(EwG, phi, theta, psi);
  for (int i = 1; i <= 5; i++) {  // parallels at -60, -30, 0, 30, 60 degrees
    // At i = 1 the latitude is -60 degrees: the circle sits at -0.866 aSph with radius 0.5 aSph. i
    // = 0 and i = 6 would be the poles, circles of radius zero.
    const double c = i * PIH / 3.0 - PIH;
    usrDrawCircle(phi, theta, w(rwG, EwG, 0.0, 0.0, aSph * std::sin(c)), aSph * std::cos(c),
                  kBlack);
  }
  // Blending works on the colours already in the frame, so the circles go in before the sphere.
  usrDrawSphereT(rwG, aSph, col);
}

void usrDrawCylinderWork(const Vec3& rwG, const Mat3& EwG, double aCyl, double hCyl,
                         const float col[4]) {
  // The work frame has its origin at the centre of the bottom face, not at mid-height.
  const Vec3 B = w(rwG, EwG, 0.0, 0.0, 0.0), T = w(rwG, EwG, 0.0, 0.0, hCyl);
  usrDrawCylinder(B, T, aCyl, col);
  double phi, theta, psi;
  euler(EwG, phi, theta, psi);
  usrDrawCircle(phi, theta, B, aCyl, kBlack);
  usrDrawCircle(phi, theta, T, aCyl, kBlack);
  // Every 30 degrees one line runs up the wall and one spoke crosses each end face, which makes 36
  // lines.
  for (int i = 0; i < kGenerators; i++) {
    const double e = i * PI2 / kGenerators, x = aCyl * std::cos(e), y = aCyl * std::sin(e);
    const Vec3 P = w(rwG, EwG, x, y, 0.0), Q = w(rwG, EwG, x, y, hCyl);
    usrDrawLine(P, Q, kThinLine, kBlack);
    usrDrawLine(B, P, kThinLine, kBlack);
    usrDrawLine(T, Q, kThinLine, kBlack);
  }
}

void usrDrawConeWork(const Vec3& rwG, const Mat3& EwG, double aCone, double hCone,
                     const float col[4]) {
  // As with the cylinder, the origin is the centre of the base; the apex lies hCone up the z axis.
  const Vec3 B = w(rwG, EwG, 0.0, 0.0, 0.0), A = w(rwG, EwG, 0.0, 0.0, hCone);
  usrDrawCone(B, A, aCone, col);
  double phi, theta, psi;
  euler(EwG, phi, theta, psi);
  usrDrawCircle(phi, theta, B, aCone, kBlack);
  for (int i = 0; i < kGenerators; i++) {
    const double e = i * PI2 / kGenerators;
    const Vec3 P = w(rwG, EwG, aCone * std::cos(e), aCone * std::sin(e), 0.0);
    usrDrawLine(P, A, kThinLine, kBlack);
    usrDrawLine(B, P, kThinLine, kBlack);
  }
}

void usrDrawCuboidWork(const Vec3& rwG, const Mat3& EwG, double a, double b, double c,
                       const float col[4]) {
  double phi, theta, psi;
  euler(EwG, phi, theta, psi);
  // The box is placed by vertex 0 from Work, not by rwG, so Work.WPNTA must already match the pose
  // passed in, or the box and its marks come apart.
  const Vec3& P0 = Work.WPNTA[0];
  usrDrawBox(phi, theta, psi, P0, a, b, c, col);
  usrDrawBoxEdges(phi, theta, psi, P0, a, b, c, kEdgeLine, kBlack);
  usrDrawCuboidMarks(rwG, EwG, a, b, c, kYellow);

  // Face lines, measured from vertex 0 along the work axes.
  auto v = [&](double x, double y, double z) { return w(P0, EwG, x, y, z); };
  // Two lines per face, each joining the midpoints of opposite edges. The first four cross the top
  // and bottom, the next four run down the sides, and the last four form a ring at half height.
  const Vec3 lines[][2] = {
      {v(a / 2, 0, c), v(a / 2, b, c)}, {v(a, b / 2, c), v(0, b / 2, c)},
      {v(a / 2, 0, 0), v(a / 2, b, 0)}, {v(a, b / 2, 0), v(0, b / 2, 0)},
      {v(a / 2, b, c), v(a / 2, b, 0)}, {v(a, b / 2, c), v(a, b / 2, 0)},
      {v(a / 2, 0, c), v(a / 2, 0, 0)}, {v(0, b / 2, c), v(0, b / 2, 0)},
      {v(0, 0, c / 2), v(a, 0, c / 2)}, {v(a, 0, c / 2), v(a, b, c / 2)},
      {v(a, b, c / 2), v(0, b, c / 2)}, {v(0, b, c / 2), v(0, 0, c / 2)},
  };
  for (const auto& l : lines) usrDrawLine(l[0], l[1], kEdgeLine, kBlack);
}

// A larger square under the bottom face and a smaller one over the top face.
void usrDrawCuboidMarks(const Vec3& rwG, const Mat3& EwG, double a, double b, double c,
                        const float col[4]) {
  // Here the frame origin is the centre of the cuboid. The marks float 1 mm outside the faces so
  // that they do not share a plane with them. For a = b = 60 and c = 90 the bottom one is 12 mm
  // wide at z = -46, the top one 8 mm at z = 46.
  const double zb = -c / 2 - 1.0, zt = c / 2 + 1.0;
  const double xb = a / 10, yb = b / 10, xt = a / 15, yt = b / 15;
  const Vec3 bottom[4] = {w(rwG, EwG, -xb, -yb, zb), w(rwG, EwG, xb, -yb, zb),
                          w(rwG, EwG, xb, yb, zb), w(rwG, EwG, -xb, yb, zb)};
  const Vec3 top[4] = {w(rwG, EwG, -xt, -yt, zt), w(rwG, EwG, xt, -yt, zt), w(rwG, EwG, xt, yt, zt),
                       w(rwG, EwG, -xt, yt, zt)};
  // w has already taken the corners into the base frame, so the angles are zero; passing those of
  // the work would turn them twice.
  usrDrawPolygon(4, 0.0, 0.0, 0.0, bottom, col);
  usrDrawPolygon(4, 0.0, 0.0, 0.0, top, col);
}

void usrDrawMeshWork(const Vec3& rwG, const Mat3& EwG, const float col[4]) {
  // With no mesh loaded nothing is drawn.
  if (!WorkMesh) return;
  const MeshWork& m = *WorkMesh;
  // Kept between frames: a large mesh would otherwise allocate on every redraw.
  static std::vector<Vec3> pts, normals;
  // Resized on every call because the mesh may differ from the last one. The buffers are shared by
  // all calls, so two threads must not draw at once.
  pts.resize(3 * m.T.size());
  normals.resize(m.T.size());
  for (size_t t = 0; t < m.T.size(); t++) {
    for (int j = 0; j < 3; j++) pts[3 * t + j] = VecAdd(rwG, MatVec(EwG, m.V[m.T[t][j]]));
    // A normal is a direction: it turns with the work but is not shifted by rwG.
    normals[t] = MatVec(EwG, m.N[t]);
  }
  usrDrawTrianglesT(static_cast<int>(m.T.size()), pts.data(), normals.data(), col);
  // The creases show the facets as the sphere's lines show its curve; on a fine mesh they
  // would only blacken it.
  if (m.E.size() > kMeshEdgesDrawn) return;
  // The limit above counts all the edges, not just the 'y' ones drawn here, so a mesh of 6001
  // edges shows no creases however few it has.
  for (size_t e = 0; e < m.E.size(); e++)
    if (m.featureE[e] == 'y')
      usrDrawLine(VecAdd(rwG, MatVec(EwG, m.V[m.E[e].v[0]])),
                  VecAdd(rwG, MatVec(EwG, m.V[m.E[e].v[1]])), kThinLine, kBlack);
}

void usrDrawContacts() {
  for (int n = 1; n <= 3; n++) {
    // Finger 1 has two links and the others three, the same counts usrDrawHand uses. Indices start
    // at 1.
    const int links = (n == 1) ? 2 : 3;
    for (int m = 1; m <= links; m++) {
      if (Cont.sgnCONTDraw[n][m] != 'y') continue;
      usrDrawSphere(Cont.CPNTA[n][m], kContactBall, kYellow);
      // NWA points out of the work, opposite to the push of the finger, so the arrow stands on the
      // surface instead of vanishing inside.
      usrDrawArrow(Cont.CPNTA[n][m], Cont.NWA[n][m], kNormalArrow, kYellow);
    }
  }
}

}  // namespace gs
