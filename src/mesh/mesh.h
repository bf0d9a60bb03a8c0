// Mesh work: a closed triangle mesh loaded from a file (or built from arrays), checked,
// oriented outward and moved so that its volume centroid is its origin; the first touch of a
// finger link and fingertip on its faces, edges and vertices; point- and element-in-mesh.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "geom/geom.h"
#include "work/overlap.h"

namespace gs {

// ---- the record

// Files with more triangles than this are refused: the record and its hierarchy then take
// about 250 MB.
constexpr int kMaxMeshTriangles = 2000000;
// A triangle whose area is below this share of the squared diagonal of the mesh's bounding
// box is degenerate: its normal means nothing.
constexpr double kDegenerateArea = 1e-14;
// Two neighbouring triangles whose normals agree to this (1 - cos) lie in one plane: the
// edge between them is no feature of the solid (a cuboid's face diagonal).
constexpr double kFlatEdge = 1e-12;

// rad: a touch this little below the link's start angle is a touch at the start (the link left
// touching by the step before, its angle rounded): no point of the finger moves faster than
// lFin + aFin mm/rad, so the element lies in the work there by less than kInWorkDepth.
constexpr double kStartTouch = kInWorkDepth / 60.0;

// An edge of the mesh: its vertices (v[0] < v[1]) and the two triangles that share it.
struct MeshEdge {
  int v[2];
  int t[2];
};

// A node of the bounding-box hierarchy over the triangles: a leaf holds order[first ..
// first + count), an inner node its two children.
struct MeshNode {
  Vec3 lo, hi;
  int left, right;
  int first, count;  // count 0: inner node
};

// written by load_Mesh or build_Mesh, read-only afterwards (shared by every thread)
struct MeshWork {
  std::string path;                    // the file read ("" built in memory)
  double scale = 1.0;                  // file units to mm
  std::string sha256;                  // of the file's bytes, lower-case hex ("" built in memory)
  std::vector<Vec3> V;                 // vertices, mm, volume centroid at the origin
  std::vector<std::array<int, 3>> T;   // triangles, turning about their outward normal
  std::vector<Vec3> N;                 // outward unit normal of each triangle
  std::vector<Vec3> TC;                // centroid of each triangle
  std::vector<double> TR;              // its distance from the farthest corner
  std::vector<MeshEdge> E;             // unique edges
  std::vector<std::array<int, 3>> TE;  // edges of each triangle: (T0 T1), (T1 T2), (T2 T0)
  std::vector<char> featureE;          // per edge: 'y' a crease of the solid, 'n' flat
  std::vector<char> featureV;          // per vertex: 'y' a corner, 'n' amid one plane
  std::vector<int> VTfirst, VT;        // triangles around vertex v: VT[VTfirst[v] ..
                                       // VTfirst[v + 1])
  Vec3 lo, hi;                         // bounding box (mm)
  Vec3 shift;                          // the volume centroid in the file's frame, scaled (mm)
  double volume = 0.0;                 // mm^3
  double radius = 0.0;                 // bounding sphere about the centroid (mm)
  int flipped = 0;                     // triangles turned to make the orientation outward
  std::vector<MeshNode> nodes;         // hierarchy, root at 0
  std::vector<int> order;              // triangle indices in leaf order
};

// Result codes of loading and building; the message says what is wrong in one line.
enum MeshStatus {
  meshOK = 0,
  meshUnreadable,   // no file, or not a mesh format that can be read
  meshEmpty,        // no triangles
  meshTooLarge,     // more than kMaxMeshTriangles
  meshDegenerate,   // triangles without area
  meshOpen,         // edges with one triangle
  meshNonManifold,  // edges with more than two
  meshOrientation,  // cannot be oriented (a one-sided surface)
  meshNoVolume,     // encloses nothing
};

// Reads STL (binary and ASCII), OBJ, PLY or OFF, scales it to mm and builds the record.
int load_Mesh(const char* path, double scale, MeshWork& out, std::string& message);
// The same from arrays (file units, scaled by scale); a triangle's corners index V.
int build_Mesh(const std::vector<Vec3>& V, const std::vector<std::array<int, 3>>& T, double scale,
               MeshWork& out, std::string& message);
// Hex SHA-256 of a byte string.
std::string Sha256Hex(const unsigned char* data, size_t n);

// ---- the mesh as the selected work

// The mesh that the work '5' stands for (nullptr none); the record outlives its use.
extern thread_local GS_CONSTINIT const MeshWork* WorkMesh;
// Makes m the mesh work of this thread and answers the work model's inside questions for it.
void set_WorkMesh(const MeshWork* m);
// Its lowest point along y 10 mm in front of the palm, its box centred in x and z, unturned.
void MeshDefaultPose(const MeshWork& m, Vec3& rwG, Mat3& EwG);

// ---- inside tests (work frame of the mesh)

// Is p inside the solid? Exact away from the surface: a ray's crossings, with the winding
// number where a ray grazes an edge.
bool PointInMesh(const MeshWork& m, const Vec3& p);
// Winding number of the surface about p: 1 inside, 0 outside.
double MeshWinding(const MeshWork& m, const Vec3& p);
// Distance from the segment a-b to the surface (mm) where it is below limit; limit otherwise.
double SegmentMeshDistance(const MeshWork& m, const Vec3& a, const Vec3& b, double limit);
// The finger element (base frame) eroded by depth meets the mesh posed at (rwG, EwG). The
// joint end counts as rounded. jointIn, where given, keeps whether the element's joint end lies
// in the mesh ('y', 'n', 0 not asked yet) for the next call with the same joint.
bool ElementInMesh(const MeshWork& m, const Vec3& rwG, const Mat3& EwG, const FingerElement& e,
                   double depth, char* jointIn = nullptr);
// Some point of the rectangle (base frame: centre c, unit axes u and v, half extents hu, hv)
// lies in the mesh posed at (rwG, EwG): the surface crosses it, away from its border by more
// than depth and by more than depth on both sides of its plane, or it lies wholly inside.
// A surface that only touches it, or lies in its plane, does not count.
bool PlateInMesh(const MeshWork& m, const Vec3& rwG, const Mat3& EwG, const Vec3& c, const Vec3& u,
                 const Vec3& v, double hu, double hv, double depth);

// ---- contact (link frame, like the cuboid's search)

// The first touch of link (n, m) on the mesh work, expressed in the link frame by set_WorkG:
// codes and ContPair as for the cuboid, the work element 'F' triangle, 'E' edge (of E),
// 'P' vertex with its index.
int FingerMeshContact(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2);

}  // namespace gs
