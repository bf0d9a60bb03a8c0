// Mesh work: building and checking meshes, reading the files, the inside tests, and the first
// touch on meshes against the cuboid, the sphere and the cylinder works and against the
// independent reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/screen_text.h"
#include "app/model_state.h"
#include "cuboid/cuboid.h"
#include "base/console.h"
#include "base/hooks.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "hand/hand.h"
#include "mesh/mesh.h"
#include "fixture.h"
#include "mesh_shapes.h"
#include "quality/quality.h"
#include "reference/reference.h"
#include "work/work.h"

using gs::Mat3;
using gs::MeshWork;
using gs::Vec3;
using gstest::Shape;

namespace {

constexpr double kAngleSame = 1e-9;   // rad: the same contact found two ways
constexpr double kPointSame = 1e-6;   // mm: the same contact point found two ways
constexpr double kFirstTol = 1e-6;    // rad: contact angle against the reference's first touch
constexpr double kSurfaceTol = 1e-5;  // mm: contact point on both surfaces
constexpr double kInsideTol = 1e-5;   // mm: deeper than this is inside
const char* kModels = "/usr/share/assimp/models";

MeshWork Build(const Shape& s, double scale = 1.0) {
  MeshWork m;
  std::string msg;
  EXPECT_EQ(gs::build_Mesh(s.V, s.T, scale, m, msg), gs::meshOK) << msg;
  return m;
}

// ---- hash

TEST(Sha256, KnownDigests) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gs::Sha256Hex(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text)),
              c.hex)
        << '"' << c.text << '"';
  // A million 'a': many blocks.
  const std::string a(1000000, 'a');
  EXPECT_EQ(gs::Sha256Hex(reinterpret_cast<const unsigned char*>(a.data()), a.size()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// ---- building

TEST(BuildMesh, CuboidRecord) {
  const MeshWork m = Build(gstest::CuboidShape(100, 75, 80));
  EXPECT_EQ(m.V.size(), 8u);
  EXPECT_EQ(m.T.size(), 12u);
  EXPECT_EQ(m.E.size(), 18u);
  EXPECT_NEAR(m.volume, 100.0 * 75.0 * 80.0, 1e-6);
  EXPECT_NEAR(gs::VecNorm(m.shift), 0.0, 1e-9);
  EXPECT_NEAR(m.radius, 0.5 * std::sqrt(100.0 * 100 + 75 * 75 + 80 * 80), 1e-9);
  int flat = 0;
  for (size_t e = 0; e < m.E.size(); e++) {
    flat += m.featureE[e] == 'n';
    EXPECT_NE(m.E[e].t[1], -1);
  }
  EXPECT_EQ(flat, 6);  // the face diagonals
  for (size_t t = 0; t < m.T.size(); t++) {
    const Vec3 c = gs::VecScale(
        1.0 / 3.0, gs::VecAdd(m.V[m.T[t][0]], gs::VecAdd(m.V[m.T[t][1]], m.V[m.T[t][2]])));
    EXPECT_GT(gs::VecDot(c, m.N[t]), 0.0) << "triangle " << t << " faces inward";
    EXPECT_NEAR(gs::VecNorm(m.N[t]), 1.0, 1e-12);
  }
}

TEST(BuildMesh, OrientationTurnedOutwardAndMadeConsistent) {
  Shape in = gstest::IcoShape(30.0, 1);
  for (auto& t : in.T) std::swap(t[1], t[2]);  // every triangle inward
  const MeshWork a = Build(in);
  EXPECT_EQ(a.flipped, static_cast<int>(in.T.size()));
  Shape mixed = gstest::IcoShape(30.0, 1);
  for (size_t t = 0; t < mixed.T.size(); t += 3) std::swap(mixed.T[t][1], mixed.T[t][2]);
  const MeshWork b = Build(mixed);
  EXPECT_GT(b.volume, 0.0);
  EXPECT_NEAR(a.volume, b.volume, 1e-9);
  // Centred, scaled: a sphere shifted by (7, 8, 9) cm at scale 10 comes back about the origin.
  Shape far = gstest::IcoShape(3.0, 2);
  for (Vec3& p : far.V) p = gs::VecAdd(p, {7, 8, 9});
  const MeshWork c = Build(far, 10.0);
  EXPECT_NEAR(c.shift.x, 70.0, 1e-9);
  EXPECT_NEAR(c.shift.z, 90.0, 1e-9);
  EXPECT_NEAR(c.radius, 30.0, 1e-9);
}

TEST(BuildMesh, WeldsDuplicateVertices) {
  // Every triangle with corners of its own, as an STL file lists them.
  const Shape s = gstest::TorusShape(40, 10, 16, 8);
  Shape soup;
  for (const auto& t : s.T) {
    const int b = static_cast<int>(soup.V.size());
    for (int k = 0; k < 3; k++) soup.V.push_back(s.V[t[k]]);
    soup.T.push_back({b, b + 1, b + 2});
  }
  const MeshWork m = Build(soup);
  EXPECT_EQ(m.V.size(), s.V.size());
  EXPECT_EQ(m.E.size(), 3 * s.T.size() / 2);
}

TEST(BuildMesh, BadMeshes) {
  const Shape cube = gstest::CuboidShape(10, 10, 10);
  struct Case {
    const char* name;
    Shape s;
    int code;
    const char* says;
  };
  Shape open = cube;
  open.T.pop_back();
  Shape nonManifold = cube;
  nonManifold.V.push_back({0, 0, 20});
  nonManifold.T.push_back({0, 1, 8});
  nonManifold.T.push_back({1, 0, 8});
  Shape degenerate = cube;
  degenerate.V.push_back({-5, -5, -5});  // a copy of vertex 0: welded onto it
  degenerate.T.push_back({0, 8, 1});
  degenerate.T.push_back({0, 1, 8});
  Shape sliver = cube;
  sliver.V.push_back({0.0, -5.0, -5.0});  // on the edge 0-1: a triangle without area
  sliver.T[0] = {0, 8, 2};
  sliver.T.push_back({8, 1, 2});
  sliver.T.push_back({0, 8, 1});  // closes the edge 0-1 with one of none
  Shape flat;
  flat.V = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  flat.T = {{0, 1, 2}, {0, 2, 1}};
  Shape badIndex = cube;
  badIndex.T[3][1] = 99;
  const Case cases[] = {
      {"empty", Shape{}, gs::meshEmpty, "no triangles"},
      {"open", open, gs::meshOpen, "3 open edges"},
      {"non-manifold", nonManifold, gs::meshNonManifold, "1 non-manifold edges"},
      {"repeated vertex", degenerate, gs::meshDegenerate, "2 degenerate triangles"},
      {"no area", sliver, gs::meshDegenerate, "degenerate"},
      {"two-sided sheet", flat, gs::meshNoVolume, "encloses no volume"},
      {"vertex out of range", badIndex, gs::meshUnreadable, "names a vertex"},
  };
  for (const Case& c : cases) {
    MeshWork m;
    std::string msg;
    EXPECT_EQ(gs::build_Mesh(c.s.V, c.s.T, 1.0, m, msg), c.code) << c.name << ": " << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << c.name << ": " << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << c.name;
  }
  {
    Shape big;
    big.V = cube.V;
    big.T.assign(gs::kMaxMeshTriangles + 1, {0, 1, 2});
    MeshWork m;
    std::string msg;
    EXPECT_EQ(gs::build_Mesh(big.V, big.T, 1.0, m, msg), gs::meshTooLarge) << msg;
    EXPECT_NE(msg.find("more than the 2000000 allowed"), std::string::npos) << msg;
  }
}

// ---- files

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name;
}

void WriteStl(const Shape& s, const std::string& path, bool binary) {
  std::ofstream f(path, std::ios::binary);
  if (binary) {
    char header[80] = "graspsim test cuboid";
    f.write(header, 80);
    const uint32_t n = static_cast<uint32_t>(s.T.size());
    f.write(reinterpret_cast<const char*>(&n), 4);
    for (const auto& t : s.T) {
      float v[12] = {0, 0, 0};
      for (int k = 0; k < 3; k++) {
        v[3 + 3 * k] = static_cast<float>(s.V[t[k]].x);
        v[4 + 3 * k] = static_cast<float>(s.V[t[k]].y);
        v[5 + 3 * k] = static_cast<float>(s.V[t[k]].z);
      }
      f.write(reinterpret_cast<const char*>(v), 48);
      const uint16_t attr = 0;
      f.write(reinterpret_cast<const char*>(&attr), 2);
    }
  } else {
    f << "solid cube\n";
    for (const auto& t : s.T) {
      f << " facet normal 0 0 0\n  outer loop\n";
      for (int k = 0; k < 3; k++)
        f << "   vertex " << s.V[t[k]].x << ' ' << s.V[t[k]].y << ' ' << s.V[t[k]].z << '\n';
      f << "  endloop\n endfacet\n";
    }
    f << "endsolid cube\n";
  }
}

TEST(LoadMesh, StlBinaryAndAscii) {
  const Shape cube = gstest::CuboidShape(0.1, 0.075, 0.08);  // metres
  for (bool binary : {true, false}) {
    const std::string path = TempPath(binary ? "cube_bin.stl" : "cube_ascii.stl");
    WriteStl(cube, path, binary);
    MeshWork m;
    std::string msg;
    ASSERT_EQ(gs::load_Mesh(path.c_str(), 1000.0, m, msg), gs::meshOK) << msg;
    EXPECT_EQ(m.T.size(), 12u);
    EXPECT_EQ(m.V.size(), 8u);
    EXPECT_NEAR(m.volume, 100.0 * 75.0 * 80.0, 1.0);  // float coordinates, in metres
    EXPECT_EQ(m.path, path);
    EXPECT_EQ(m.scale, 1000.0);
    const std::string bytes = gstest::ReadFile(path);
    EXPECT_EQ(m.sha256,
              gs::Sha256Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    // A path without folders still tells the format by its extension (ASCII STL needs it).
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(::testing::TempDir());
    const std::string name = std::filesystem::path(path).filename().string();
    MeshWork r;
    EXPECT_EQ(gs::load_Mesh(name.c_str(), 1000.0, r, msg), gs::meshOK) << name << ": " << msg;
    std::filesystem::current_path(here);
  }
}

TEST(LoadMesh, TestModelFiles) {
  struct Case {
    const char* file;
    int code;
    int triangles;  // -1: any
  };
  const Case cases[] = {
      {"OFF/Cube.off", gs::meshOK, 12},
      {"PLY/cube.ply", gs::meshOK, 12},
      {"PLY/cube_binary.ply", gs::meshOK, 12},
      {"OBJ/box.obj", gs::meshOK, 12},
      {"STL/sphereWithHole.stl", gs::meshOpen, -1},
      {"STL/triangle.stl", gs::meshOpen, 1},
      {"OFF/invalid.off", gs::meshDegenerate, -1},
  };
  for (const Case& c : cases) {
    const std::string path = std::string(kModels) + "/" + c.file;
    MeshWork m;
    std::string msg;
    EXPECT_EQ(gs::load_Mesh(path.c_str(), 1.0, m, msg), c.code) << c.file << ": " << msg;
    if (c.code == gs::meshOK && c.triangles >= 0) {
      EXPECT_EQ(static_cast<int>(m.T.size()), c.triangles);
    }
    if (c.code != gs::meshOK) {
      EXPECT_EQ(msg.rfind(path, 0), 0u) << msg;  // names the file first
      EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    }
  }
  MeshWork m;
  std::string msg;
  EXPECT_EQ(gs::load_Mesh("/nonexistent/part.stl", 1.0, m, msg), gs::meshUnreadable);
  EXPECT_EQ(msg, "/nonexistent/part.stl: cannot read the file");
  const std::string empty = TempPath("empty.stl");
  std::ofstream(empty).close();
  EXPECT_EQ(gs::load_Mesh(empty.c_str(), 1.0, m, msg), gs::meshEmpty);
  const std::string junk = TempPath("junk.obj");
  std::ofstream(junk) << "this is no mesh\n";
  EXPECT_NE(gs::load_Mesh(junk.c_str(), 1.0, m, msg), gs::meshOK);
}

// ---- inside tests

TEST(PointInMesh, AgreesWithTheSolids) {
  const Shape torus = gstest::TorusShape(40, 15, 48, 24);
  const MeshWork tm = Build(torus);
  const MeshWork lb = Build(gstest::LBlockShape(60, 20, 30));
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-70, 70);
  int checked = 0;
  for (int i = 0; i < 4000; i++) {
    const Vec3 p{u(rng), u(rng), u(rng) * 0.5};
    // The torus mesh lies between the tori of tube radius r cos(pi/nv) (about) and r; points
    // clear of that band have a known answer.
    const double ring = std::hypot(std::hypot(p.x, p.y) - 40.0, p.z);
    if (ring < 14.0 || ring > 15.5) {
      EXPECT_EQ(gs::PointInMesh(tm, p), ring < 14.0) << p.x << ' ' << p.y << ' ' << p.z;
      EXPECT_EQ(gs::MeshWinding(tm, p) > 0.5, ring < 14.0);
      checked++;
    }
    // The L in its own frame (the mesh is centred: undo the shift).
    const Vec3 q = gs::VecAdd(gs::VecScale(0.5, p), lb.shift);
    const bool inL = q.z > 0 && q.z < 30 && q.x > 0 && q.y > 0 &&
                     ((q.x < 60 && q.y < 20) || (q.x < 20 && q.y < 60));
    EXPECT_EQ(gs::PointInMesh(lb, gs::VecScale(0.5, p)), inL);
  }
  EXPECT_GT(checked, 2000);
  // A point whose rays run along the cube's edges and diagonals.
  const MeshWork cube = Build(gstest::CuboidShape(10, 10, 10));
  EXPECT_TRUE(gs::PointInMesh(cube, {0, 0, 0}));
  EXPECT_FALSE(gs::PointInMesh(cube, {5.0001, 0, 0}));
}

TEST(ElementInMesh, LinkThroughAndBeside) {
  const MeshWork cube = Build(gstest::CuboidShape(20, 20, 20));
  const Vec3 rwG{0, 0, 0};
  const Mat3 I = gs::MatIdentity();
  struct Case {
    const char* name;
    Vec3 joint, dir;
    bool in;
  };
  const Case cases[] = {
      {"through", {-40, 0, 0}, {1, 0, 0}, true},
      {"wholly inside", {-3, 0, 0}, {0, 0, 1}, true},
      {"touching a face", {-30, 15, 0}, {1, 0, 0}, false},
      {"into a face by 0.1", {-30, 14.9, 0}, {1, 0, 0}, true},
      {"beside", {-30, 20, 0}, {1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const gs::FingerElement e{c.joint, c.dir, 50.0, 5.0, false, true};
    EXPECT_EQ(gs::ElementInMesh(cube, rwG, I, e, gs::kInWorkDepth), c.in) << c.name;
  }
}

// ---- scenes

// Silences the cuboid's result block, which it prints always.
struct Quiet {
  std::FILE* f = std::fopen("/dev/null", "w");
  Quiet() { gs::set_ConsoleStream(f); }
  ~Quiet() {
    gs::set_ConsoleStream(nullptr);
    std::fclose(f);
  }
};

struct Step {
  int n, m;
  double q0, qc;
  int sol;
  Vec3 RC, NW;
  int cp[4];
  double q[4];
};
thread_local std::vector<Step>* g_steps = nullptr;
void Record(const gs::StepResult& r) {
  Step s{r.n, r.m, r.q0, r.qc, r.sol, r.RC, r.NW, {}, {}};
  std::memcpy(s.cp, gs::Cont.ContPair[r.n][r.m], sizeof s.cp);
  for (int k = 0; k <= 3; k++) s.q[k] = gs::Ang.qqf[r.n][k];
  s.q[r.m] = r.q0;
  g_steps->push_back(s);
}

struct Scene {
  char hand;
  Vec3 move;
  Mat3 turn;
  double j2, j3;
};

Scene RandomScene(std::mt19937& rng) {
  std::uniform_int_distribution<int> hand(1, 4);
  std::uniform_real_distribution<double> move(-50.0, 50.0), lift(-10.0, 60.0), joint(-0.6, 0.6),
      kind(0.0, 1.0);
  Scene s;
  s.hand = static_cast<char>('0' + hand(rng));
  s.move = Vec3{move(rng), lift(rng), move(rng)};
  s.turn = kind(rng) < 0.3 ? gs::MatIdentity() : gstest::RandomRotation(rng);
  s.j2 = kind(rng) < 0.5 ? 0.0 : joint(rng);
  s.j3 = kind(rng) < 0.5 ? 0.0 : joint(rng);
  return s;
}

// Runs the six steps on work WORK1 ('5': the mesh m) posed at (rwG, EwG); false when a first
// joint lies in the work.
bool RunSteps(const Scene& s, char WORK1, const Vec3& rwG, const Mat3& EwG,
              std::vector<Step>& out) {
  gs::keyboard('H', 0, 0);
  gs::keyboard(static_cast<unsigned char>(s.hand), 0, 0);
  gs::Work.WORK1 = WORK1;
  gs::Work.rwG = rwG;
  gs::Work.EwG = EwG;
  gs::set_Work(WORK1, rwG, EwG);
  gs::Ang.qq0[2][1] = s.j2;
  gs::Ang.qq0[3][1] = s.j3;
  gs::reset_Grasp();
  gs::keyboard('A', 0, 0);
  if (gs::Mode.sgnInter0 != 'Y') return false;
  out.clear();
  g_steps = &out;
  gs::set_StepHook(Record);
  for (int i = 0; i < 6; i++) gs::keyboard('s', 0, 0);
  gs::set_StepHook(nullptr);
  g_steps = nullptr;
  return true;
}

void StartModel() {
  gs::set_RedrawHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;
}

// The mesh posed where the work's own frame is posed: its centroid sits at shift.
Vec3 MeshOrigin(const MeshWork& m, const Vec3& rwG, const Mat3& EwG) {
  return gs::VecAdd(rwG, gs::MatVec(EwG, m.shift));
}

TEST(MeshDefaultPose, LikeTheCuboid) {
  const MeshWork m = Build(gstest::LBlockShape(60, 20, 30));
  Vec3 rwG;
  Mat3 EwG;
  gs::MeshDefaultPose(m, rwG, EwG);
  EXPECT_NEAR(rwG.y + m.lo.y, 10.0, 1e-12);  // lowest point 10 mm in front of the palm
  EXPECT_NEAR(rwG.x + 0.5 * (m.lo.x + m.hi.x), 0.0, 1e-12);
  EXPECT_NEAR(rwG.z + 0.5 * (m.lo.z + m.hi.z), 0.0, 1e-12);
  // The cuboid as a mesh lands where the cuboid's default pose puts the cuboid.
  StartModel();
  const MeshWork c = Build(gstest::CuboidShape(gs::Work.aCub, gs::Work.bCub, gs::Work.cCub));
  gs::MeshDefaultPose(c, rwG, EwG);
  Vec3 rC;
  Mat3 EC;
  gs::DefaultWorkPose('4', rC, EC);
  EXPECT_NEAR(gs::VecDist(rwG, rC), 0.0, 1e-9);
}

TEST(MeshWork, FirstJointInsideAndQualityFrame) {
  StartModel();
  const MeshWork ball = Build(gstest::IcoShape(400.0, 2));  // holds the whole hand
  gs::set_WorkMesh(&ball);
  std::vector<Step> steps;
  const Scene sc{'3', {}, gs::MatIdentity(), 0.0, 0.0};
  EXPECT_FALSE(RunSteps(sc, '5', {0, 0, 0}, gs::MatIdentity(), steps));
  EXPECT_EQ(gs::Mode.sgnInter0, 'N');
  const MeshWork small = Build(gstest::IcoShape(30.0, 2));
  gs::set_WorkMesh(&small);
  Vec3 rwG;
  Mat3 EwG;
  gs::MeshDefaultPose(small, rwG, EwG);
  ASSERT_TRUE(RunSteps(sc, '5', rwG, EwG, steps));
  EXPECT_EQ(steps.size(), 6u);
  EXPECT_STREQ(gs::Work.work, "W5");
  // Torques about the volume centroid, the work's origin; length the bounding radius.
  Vec3 point;
  double length = 0.0;
  gs::QualityFrame(point, length);
  EXPECT_NEAR(gs::VecDist(point, rwG), 0.0, 1e-12);
  EXPECT_NEAR(length, small.radius, 1e-12);
  gs::set_WorkMesh(nullptr);
}

TEST(MeshWork, KeyFiveSelectsTheMeshOnlyWhereOneIsLoaded) {
  StartModel();
  const char* out[5] = {};
  gs::keyboard('W', 0, 0);
  gs::keyboard('5', 0, 0);
  EXPECT_EQ(gs::Work.WORK1, '3');  // no mesh: the start-up work stays
  EXPECT_EQ(gs::WorkName('5'), nullptr);
  ASSERT_EQ(gs::ModeText(gs::Mode, out), 3);
  EXPECT_STREQ(out[2], "Hit 1,2,3,4 : Sphere,Cylinder,Cone,Cuboid\n");
  const MeshWork m = Build(gstest::LBlockShape(60, 20, 30));
  gs::set_WorkMesh(&m);
  gs::keyboard('5', 0, 0);
  EXPECT_EQ(gs::Work.WORK1, '5');
  EXPECT_STREQ(gs::Work.work, "W5");
  Vec3 rwG;
  Mat3 EwG;
  gs::MeshDefaultPose(m, rwG, EwG);
  EXPECT_NEAR(gs::VecDist(gs::Work.rwG, rwG), 0.0, 1e-12);
  EXPECT_STREQ(gs::WorkName('5'), "Mesh\n");
  ASSERT_EQ(gs::ModeText(gs::Mode, out), 3);
  EXPECT_STREQ(out[2], "Hit 1,2,3,4,5 : Sphere,Cylinder,Cone,Cuboid,Mesh\n");
  gs::keyboard('1', 0, 0);
  EXPECT_EQ(gs::Work.WORK1, '1');
  gs::set_WorkMesh(nullptr);
}

// The cuboid's 8 vertices keep their numbers in the mesh; its edges and faces map by vertices.
struct CuboidMap {
  int edgeOf[18];  // mesh edge -> cuboid edge, -1 a face diagonal
};
CuboidMap MapCuboid(const MeshWork& m) {
  CuboidMap c;
  for (size_t e = 0; e < m.E.size(); e++) {
    c.edgeOf[e] = -1;
    for (int k = 0; k < 12; k++) {
      const int a = gs::WEDGEV[k][0], b = gs::WEDGEV[k][1];
      if ((m.E[e].v[0] == a && m.E[e].v[1] == b) || (m.E[e].v[0] == b && m.E[e].v[1] == a))
        c.edgeOf[e] = k;
    }
  }
  return c;
}

// The cuboid work against the cuboid as a mesh over random scenes: wanted of them, or only the
// generator's draws listed (ascending).
void CompareCuboidAsMesh(int wanted, const std::vector<int>& draws) {
  StartModel();
  Quiet quiet;
  const MeshWork cube = Build(gstest::CuboidShape(gs::Work.aCub, gs::Work.bCub, gs::Work.cCub));
  ASSERT_EQ(cube.V.size(), 8u);
  gs::keyboard('W', 0, 0);
  gs::keyboard('4', 0, 0);
  for (int v = 0; v < 8; v++)
    ASSERT_EQ(gs::VecDist(gs::VecAdd(cube.V[v], cube.shift), gs::Work.WPNT[v]), 0.0);
  const CuboidMap map = MapCuboid(cube);
  gs::set_WorkMesh(&cube);
  std::mt19937 rng(21);
  int scenes = 0, steps = 0, contacts = 0, otherElement = 0, beyondReach = 0, cuboidMissed = 0,
      cuboidFurther = 0, opened = 0, openedOnJoint = 0;
  std::string first;
  for (int draw = 0; scenes < wanted; draw++) {
    const Scene sc = RandomScene(rng);
    if (!draws.empty() && std::find(draws.begin(), draws.end(), draw) == draws.end()) {
      if (draw > draws.back()) break;
      continue;
    }
    Vec3 r0;
    Mat3 E0;
    gs::DefaultWorkPose('4', r0, E0);
    const Vec3 rwG = gs::VecAdd(r0, sc.move);
    const Mat3 EwG = gs::MatMul(E0, sc.turn);
    std::vector<Step> a, b;
    if (!RunSteps(sc, '4', rwG, EwG, a)) continue;
    if (!RunSteps(sc, '5', MeshOrigin(cube, rwG, EwG), EwG, b)) {
      ADD_FAILURE() << "first joint inside the mesh only";
      continue;
    }
    scenes++;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
      const Step &c = a[i], &s = b[i];
      steps++;
      contacts += c.sol == 1;
      char where[160];
      std::snprintf(where, sizeof where,
                    "scene %d step (%d,%d): cuboid sol %d qc %.12f, mesh sol %d qc %.12f", scenes,
                    c.n, c.m, c.sol, c.qc, s.sol, s.qc);
      // A position beyond what the finger reaches stands for no touch at all: the mesh does not
      // look that far (the cuboid's last link may report one).
      if (s.sol == 0 && c.sol > 1 && !gs::CuboidReaches(c.sol, gs::LinkOrTip(c.n, c.m) == 'T')) {
        beyondReach++;
        break;  // the steps after it start elsewhere
      }
      if (c.sol == 0 && s.sol == 1) {
        // Where the cuboid finds nothing the mesh may find the first touch: the reference says.
        Vec3 JM;
        Mat3 Efm;
        gsref::LinkFrameOf(c.n, c.m, c.q, JM, Efm);
        const gsref::Touch ref = gsref::FirstTouch(
            gsref::ElementOf(c.n, c.m),
            gsref::ToFrame(gsref::WorkFromModel('4', rwG, EwG), JM, Efm), c.q0, gs::PI);
        ASSERT_TRUE(ref.found) << where;
        ASSERT_NEAR(ref.q, s.qc, kFirstTol) << where;
        cuboidMissed++;
        break;
      }
      if (c.sol != s.sol || std::fabs(c.qc - s.qc) > kAngleSame) {
        // The cuboid also sweeps the tip of the straight finger beyond a link that is not the
        // last, and looks for what opening meets first: where it differs so, the reference
        // says the cuboid's result is the straight finger's or the link's first touch.
        Vec3 JM;
        Mat3 Efm;
        gsref::LinkFrameOf(c.n, c.m, c.q, JM, Efm);
        const gsref::WorkSolid w = gsref::ToFrame(gsref::WorkFromModel('4', rwG, EwG), JM, Efm);
        const bool beyond = gs::LinkOrTip(c.n, c.m) == 'L' && c.sol > 1;
        const gsref::Element e =
            beyond ? gsref::StraightFingerOf(c.n, c.m) : gsref::ElementOf(c.n, c.m);
        const bool opening = c.sol != 0 && c.qc < c.q0 - kFirstTol;
        if (c.sol != 0 && (beyond || opening)) {
          const gsref::Touch ref = gsref::FirstTouch(e, w, c.q0, opening ? -gs::PIH : gs::PI);
          ASSERT_TRUE(ref.found) << where;
          ASSERT_NEAR(ref.q, c.qc, kFirstTol) << where;
          cuboidFurther++;
          break;
        }
      }
      ASSERT_EQ(c.sol, s.sol) << where;
      if (c.sol == 0) continue;
      ASSERT_NEAR(c.qc, s.qc, kAngleSame) << where;
      if (s.qc < s.q0 - kFirstTol) {
        // Opening: the touch nearest the start, as the reference steps it. It cannot where
        // the link touches all along (the joint's ball on the work where the link before
        // stopped at its end): there the touch itself is checked.
        Vec3 JM;
        Mat3 Efm;
        gsref::LinkFrameOf(s.n, s.m, s.q, JM, Efm);
        const gsref::Element e = gs::LinkOrTip(s.n, s.m) == 'L' && s.sol > 1
                                     ? gsref::StraightFingerOf(s.n, s.m)
                                     : gsref::ElementOf(s.n, s.m);
        const gsref::WorkSolid w = gsref::ToFrame(gsref::WorkFromModel('4', rwG, EwG), JM, Efm);
        const double qApart = s.q0 - 2e-5;
        if (gsref::ElementWorkDistance(e, qApart, w) > 0.0) {
          const gsref::Touch ref = gsref::FirstTouch(e, w, qApart, -gs::PIH);
          ASSERT_TRUE(ref.found) << where;
          ASSERT_NEAR(ref.q, s.qc, kFirstTol) << where;
          opened++;
        } else {
          EXPECT_LT(gsref::ElementWorkDistance(e, s.qc, w), kPointSame) << where;
          openedOnJoint++;
        }
      }
      EXPECT_NEAR(gs::VecDist(c.RC, s.RC), 0.0, kPointSame) << where;
      // The same element: an edge by its vertices, a face by either of its triangles; an edge
      // and its end vertex touched at one point count as one.
      int k = s.cp[2];
      if (s.cp[1] == 'E') k = map.edgeOf[k];
      if (s.cp[1] == 'F') k /= 2;
      if (c.cp[1] != s.cp[1] || c.cp[2] != k) otherElement++;
      EXPECT_EQ(c.cp[0], s.cp[0]) << where;
    }
  }
  gs::set_WorkMesh(nullptr);
  std::printf(
      "cuboid as mesh: %d scenes, %d steps, %d contacts, %d at another element of the same point, "
      "%d beyond the finger's reach on the cuboid only, %d first touches the cuboid missed, %d "
      "first touches of the straight finger or by opening the mesh does not look for, %d met by "
      "opening (%d more "
      "with the joint on the work)\n",
      scenes, steps, contacts, otherElement, beyondReach, cuboidMissed, cuboidFurther, opened,
      openedOnJoint);
  if (draws.empty()) {
    EXPECT_GT(contacts, scenes);
  }
  // The mesh sweeps the straight finger's tip and opens as the cuboid does.
  EXPECT_EQ(cuboidFurther, 0);
}

TEST(MeshFirstTouch, CuboidAsTwelveTrianglesGivesTheCuboidsResults) {
  const char* factor = std::getenv("GS_MESH_SCENE_FACTOR");
  CompareCuboidAsMesh(2000 * std::max(1, factor ? std::atoi(factor) : 1), {});
}

// Scenes of ten times the usual run that once differed: two links that open to their first
// touch, a fingertip touching an edge at its start angle 0 (a root the closed form loses) and a
// link whose end and fingertip touch at one point at the start.
TEST(MeshFirstTouch, CuboidAsTwelveTrianglesAtItsHardScenes) {
  CompareCuboidAsMesh(4, {12177, 12379, 13392, 18684});
}

// ---- the property test against the reference

struct Tally {
  int scenes = 0, contacts = 0, inside = 0, notFirst = 0, missed = 0, offSurface = 0,
      beyondFalse = 0, startOverlap = 0;
  std::string first;
};

void Judge(const MeshWork& mesh, const Shape& shape, const Step& st, Tally& t) {
  Vec3 JM;
  Mat3 Efm;
  gsref::LinkFrameOf(st.n, st.m, st.q, JM, Efm);
  // The reference sees the mesh as the program holds it, centroid at the origin.
  (void)shape;
  const std::vector<std::array<int, 3>>& T = mesh.T;
  const gsref::MeshSolid w = gsref::MeshToFrame(mesh.V, T, gs::Work.rwG, gs::Work.EwG, JM, Efm);
  const gsref::Element e = gsref::ElementOf(st.n, st.m);
  auto fault = [&](int& c, const char* what, double ref) {
    c++;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: step (%d,%d) sol %d q0 %.9f qc %.9f ref %.9f", what, st.n,
                  st.m, st.sol, st.q0, st.qc, ref);
    if (t.first.empty()) t.first = buf;
    if (std::getenv("GS_MESH_VERBOSE")) std::printf("  %s\n", buf);
  };
  if (gsref::ElementInsideMesh(e, st.q0, w, kInsideTol)) {
    t.startOverlap++;
    return;
  }
  const gsref::Touch up = gsref::FirstTouchMesh(e, w, st.q0, gs::PI);
  // A link with a next one touches with the straight finger beyond it too, its tip included:
  // what that finger meets first closing is the step's touch, on the link or beyond it.
  const bool beyond = gs::LinkOrTip(st.n, st.m) == 'L';
  const gsref::Element finger = gsref::StraightFingerOf(st.n, st.m);
  const gsref::Touch upFinger =
      beyond ? gsref::FirstTouchMesh(finger, w, st.q0, gs::PI) : gsref::Touch{};
  const bool closing = st.qc >= st.q0 - kFirstTol;
  if (st.sol == 0) {
    if (up.found) fault(t.missed, "missed", up.q);
    if (upFinger.found) fault(t.missed, "missed beyond the link", upFinger.q);
    return;
  }
  if (beyond && closing && st.sol <= 3 &&
      (!upFinger.found || std::fabs(st.qc - upFinger.q) > kFirstTol))
    fault(t.notFirst, "not the straight finger's first", upFinger.found ? upFinger.q : NAN);
  if (st.sol != 1) {
    // Beyond a link with a next one: the straight finger touches there and lies outside the
    // mesh. (On a last link such a position only stands in when nothing is touched.)
    if (!beyond) return;
    if (closing && st.sol <= 3 &&
        (gsref::ElementMeshDistance(finger, st.qc, w) > 1e-5 ||
         gsref::ElementInsideMesh(finger, st.qc, w, kInsideTol)))
      fault(t.beyondFalse, "beyond, not a touch", 0.0);
    return;
  }
  t.contacts++;
  if (gsref::ElementInsideMesh(e, st.qc, w, kInsideTol)) fault(t.inside, "inside", 0.0);
  const double dw = gsref::PointMeshDistance(w, st.RC);
  const double de = gsref::PointElementDistance(e, st.qc, st.RC);
  if (std::fabs(dw) > kSurfaceTol || std::fabs(de) > kSurfaceTol)
    fault(t.offSurface, "off surface", dw);
  if (st.qc >= st.q0 - kFirstTol) {
    if (!up.found || std::fabs(st.qc - up.q) > kFirstTol) {
      fault(t.notFirst, "not first", up.found ? up.q : NAN);
      if (std::getenv("GS_MESH_VERBOSE")) {
        double lo1, lo2;
        const double d1 = gsref::ElementMeshDistance(e, up.q, w, &lo1);
        const double d2 = gsref::ElementMeshDistance(e, st.qc, w, &lo2);
        std::printf(
            "  not first: ref q %.9f d %.3e (>= %.3e); qc %.9f d %.3e (>= %.3e) cp %c %c %d %d\n",
            up.q, d1, lo1, st.qc, d2, lo2, st.cp[0], st.cp[1], st.cp[2], st.cp[3]);
        for (double dq : {-2e-5, -1e-5, -5e-6, 0.0})
          std::printf("    q %.9f d %.3e\n", st.qc + dq,
                      gsref::ElementMeshDistance(e, st.qc + dq, w));
      }
    }
  } else {
    // Reached by opening: nothing when closing, and the first touch going down.
    const gsref::Touch down = gsref::FirstTouchMesh(e, w, st.q0, -gs::PIH);
    if (up.found || !down.found || std::fabs(st.qc - down.q) > kFirstTol)
      fault(t.notFirst, "not first (opening)", down.found ? down.q : NAN);
  }
}

struct PropertyCase {
  const char* name;
  Shape shape;  // "" below: the file
  const char* file;
  double scale;
  int scenes;
};

class MeshProperty : public ::testing::TestWithParam<int> {};

std::vector<PropertyCase> PropertyCases() {
  return {
      {"icosphere", gstest::IcoShape(50.0, 2), nullptr, 1.0, 120},
      {"cylinder", gstest::CylinderShape(40.0, 100.0, 24), nullptr, 1.0, 120},
      {"L-block", gstest::LBlockShape(90.0, 35.0, 60.0), nullptr, 1.0, 120},
      {"torus", gstest::TorusShape(45.0, 18.0, 24, 12), nullptr, 1.0, 80},
      {"Cube.off", Shape{}, "OFF/Cube.off", 40.0, 120},
      {"cube.ply", Shape{}, "PLY/cube_binary.ply", 35.0, 80},
      {"sphere.obj", Shape{}, "OBJ/empty_mat.obj", 20.0, 80},
  };
}

TEST_P(MeshProperty, FirstTouchOverRandomScenes) {
  const PropertyCase c = PropertyCases()[GetParam()];
  MeshWork mesh;
  std::string msg;
  if (c.file) {
    const std::string path = std::string(kModels) + "/" + c.file;
    ASSERT_EQ(gs::load_Mesh(path.c_str(), c.scale, mesh, msg), gs::meshOK) << msg;
  } else {
    mesh = Build(c.shape);
  }
  StartModel();
  gs::set_WorkMesh(&mesh);
  std::mt19937 rng(31 + GetParam());
  Tally t;
  std::vector<Step> steps;
  // GS_MESH_SCENE_FACTOR multiplies the scenes for a large run.
  const char* factor = std::getenv("GS_MESH_SCENE_FACTOR");
  const int scenes = c.scenes * std::max(1, factor ? std::atoi(factor) : 1);
  while (t.scenes < scenes) {
    const Scene sc = RandomScene(rng);
    Vec3 r0;
    Mat3 E0;
    gs::MeshDefaultPose(mesh, r0, E0);
    if (!RunSteps(sc, '5', gs::VecAdd(r0, sc.move), gs::MatMul(E0, sc.turn), steps)) continue;
    t.scenes++;
    for (const Step& st : steps) Judge(mesh, c.shape, st, t);
  }
  gs::set_WorkMesh(nullptr);
  std::printf(
      "%-10s scenes %d contacts %d inside %d not-first %d missed %d off-surface %d "
      "beyond-false %d start-overlap %d\n",
      c.name, t.scenes, t.contacts, t.inside, t.notFirst, t.missed, t.offSurface, t.beyondFalse,
      t.startOverlap);
  if (!t.first.empty()) std::printf("  first fault: %s\n", t.first.c_str());
  EXPECT_GT(t.contacts, t.scenes);
  EXPECT_EQ(t.inside, 0);
  EXPECT_EQ(t.notFirst, 0);
  EXPECT_EQ(t.missed, 0);
  EXPECT_EQ(t.offSurface, 0);
  EXPECT_EQ(t.beyondFalse, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshProperty, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n = PropertyCases()[i.param].name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// An edge that the link meets only turned back by pi, at the end of the closing range: the
// scene of the non-convex block where the search once found nothing.
TEST(MeshFirstTouch, EdgeMetAtTheEndOfTheClosingRange) {
  const Shape shape = gstest::LBlockShape(90.0, 35.0, 60.0);
  const MeshWork mesh = Build(shape);
  StartModel();
  gs::set_WorkMesh(&mesh);
  const Scene sc{'2',
                 {28.003288387582998, 11.112793679595594, -14.637074754757933},
                 gs::MatRows({-0.22419250418072134, -0.97443978763711481, 0.014311580587488992},
                             {-0.86981392907352728, 0.20670057539743647, 0.44799397420059306},
                             {-0.43950136502501369, 0.087988478791848124, -0.89392201994415976}),
                 0.29698196883024475,
                 -0.50131640429633939};
  Vec3 r0;
  Mat3 E0;
  gs::MeshDefaultPose(mesh, r0, E0);
  std::vector<Step> steps;
  ASSERT_TRUE(RunSteps(sc, '5', gs::VecAdd(r0, sc.move), gs::MatMul(E0, sc.turn), steps));
  Tally t;
  bool seen = false;
  for (const Step& st : steps) {
    Judge(mesh, shape, st, t);
    if (st.n == 1 && st.m == 2) {
      seen = true;
      EXPECT_EQ(st.sol, 1);
      EXPECT_EQ(st.cp[1], 'E');
      EXPECT_NEAR(st.qc, gs::PI, kAngleSame);
    }
  }
  gs::set_WorkMesh(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_EQ(t.missed, 0) << t.first;
  EXPECT_EQ(t.notFirst, 0) << t.first;
  EXPECT_EQ(t.inside, 0) << t.first;
  EXPECT_EQ(t.offSurface, 0) << t.first;
}

// ---- tessellations approach the curved works

// The faceted solid lies between the work shrunk by the chord's sag and the work itself, so its
// first touch lies between theirs. Steps that start from the open hand are compared: (1,1),
// (2,2), (3,2).
struct Sandwich {
  int compared = 0, outside = 0;
  double widest = 0.0;
};

void Compare(const std::vector<Step>& outer, const std::vector<Step>& inner,
             const std::vector<Step>& mesh, Sandwich& s) {
  for (size_t i = 0; i < mesh.size() && i < outer.size() && i < inner.size(); i++) {
    const Step &o = outer[i], &n = inner[i], &m = mesh[i];
    if (!((m.n == 1 && m.m == 1) || (m.m == 2 && m.n > 1))) continue;
    if (o.sol != 1 || n.sol != 1 || m.sol != 1) continue;
    if (o.qc < o.q0 || n.qc < n.q0) continue;
    s.compared++;
    s.widest = std::max(s.widest, n.qc - o.qc);
    if (m.qc < o.qc - kAngleSame || m.qc > n.qc + kAngleSame) s.outside++;
  }
}

// A curved work and its tessellations, finer and finer: the mesh and the inscribed work that
// bounds it from inside, both in the curved work's own frame.
struct Tessellation {
  const char* name;
  char work;     // the curved work
  double* size;  // its radius in the work record
  int fine[3];   // tessellation parameters, coarse to fine
  Shape (*make)(double R, double H, int fine);
  double (*inner)(const MeshWork& m, double R, int fine);  // radius of the inscribed work
};

Shape Ico(double R, double, int level) {
  return gstest::IcoShape(R, level);
}
double IcoInner(const MeshWork& m, double R, int) {
  // The smallest distance of a triangle's plane from the centre.
  double inner = R;
  for (size_t t = 0; t < m.T.size(); t++)
    inner = std::min(inner, gs::VecDot(m.N[t], gs::VecAdd(m.V[m.T[t][0]], m.shift)));
  return inner;
}
Shape Prism(double R, double H, int sides) {
  return gstest::CylinderShape(R, H, sides);
}
double PrismInner(const MeshWork&, double R, int sides) {
  return R * std::cos(gs::PI / sides);
}

TEST(MeshFirstTouch, TessellationsApproachTheCurvedWorks) {
  StartModel();
  const Tessellation cases[] = {
      {"icosphere", '1', &gs::Work.aSph, {1, 3, 4}, Ico, IcoInner},
      {"faceted cylinder", '2', &gs::Work.aCyl, {16, 64, 256}, Prism, PrismInner},
  };
  for (const Tessellation& c : cases) {
    const double R = *c.size;
    double lastWidth = 1e9;
    for (int fine : c.fine) {
      const MeshWork m = Build(c.make(R, gs::Work.hCyl, fine));
      const double inner = c.inner(m, R, fine);
      gs::set_WorkMesh(&m);
      std::mt19937 rng(41);
      Sandwich s;
      std::vector<Step> a, b, t;
      for (int k = 0; k < 150; k++) {
        const Scene sc = RandomScene(rng);
        Vec3 r0;
        Mat3 E0;
        gs::DefaultWorkPose(c.work, r0, E0);
        const Vec3 rwG = gs::VecAdd(r0, sc.move);
        const Mat3 EwG = gs::MatMul(E0, sc.turn);
        *c.size = R;
        if (!RunSteps(sc, c.work, rwG, EwG, a)) continue;
        *c.size = inner;
        if (!RunSteps(sc, c.work, rwG, EwG, b)) continue;
        *c.size = R;
        if (!RunSteps(sc, '5', MeshOrigin(m, rwG, EwG), EwG, t)) continue;
        Compare(a, b, t, s);
      }
      *c.size = R;
      gs::set_WorkMesh(nullptr);
      std::printf("%s %d: %zu triangles, sag %.4f mm, %d steps compared, widest %.2e rad\n", c.name,
                  fine, m.T.size(), R - inner, s.compared, s.widest);
      EXPECT_GT(s.compared, 25) << c.name << ' ' << fine;
      EXPECT_EQ(s.outside, 0) << c.name << ' ' << fine;
      EXPECT_LT(s.widest, lastWidth) << c.name << ' ' << fine;
      lastWidth = s.widest;
    }
  }
}

}  // namespace

// The palm against a mesh: touching it, a hair into it, beside it, and a mesh that holds it.
TEST(PlateInMesh, PalmTouchingIntoBesideAndInside) {
  const MeshWork cube = Build(gstest::CuboidShape(20, 20, 20));
  const MeshWork big = Build(gstest::CuboidShape(200, 200, 200));
  const Mat3 I = gs::MatIdentity();
  struct Case {
    const char* name;
    const MeshWork* m;
    Vec3 rwG;
    bool in;
  } const cases[] = {
      {"touching", &cube, {0, 10, 0}, false},
      {"1e-3 in", &cube, {0, 10 - 1e-3, 0}, true},
      {"through", &cube, {5, 0, -5}, true},
      {"beside the palm", &cube, {45, 5, 0}, false},
      {"over the palm's border", &cube, {35, 5, 0}, true},
      {"holding the whole palm", &big, {0, 0, 0}, true},
      {"behind", &cube, {0, -10.5, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gs::PlateInMesh(*c.m, c.rwG, I, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 30.0, 25.0,
                              gs::kInWorkDepth),
              c.in)
        << c.name;
}
