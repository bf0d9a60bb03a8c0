// Shared test helpers: named tolerances, console capture, vector and matrix expectations,
// random rotations, hook recorders and the started-model fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/keyboard.h"
#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "work/overlap.h"

namespace gstest {

// ---- tolerances. Those about contacts come from the core's own values.
constexpr double kBitTol = 1e-15;       // the same arithmetic once more, in another order
constexpr double kExact = 1e-12;        // pure arithmetic on exact inputs
constexpr double kNearExact = 1e-10;    // a chain of exact-input operations
constexpr double kRounding = 1e-9;      // a few rounded operations; angles of closed forms (rad)
constexpr double kUnitTol = kRounding;  // length of a unit normal
constexpr double kThroughRoot = 1e-8;   // through a square root or acos near its double root
constexpr double kRootTol = 1e-7;       // angles through the quartic or a rim search (rad)
// rad: an angle found by a search or an iteration, and a contact angle against the
// reference's first touch.
constexpr double kAngleSearchTol = 1e-6;
// mm: a contact point of a closed form or a converged search on a surface; the core promises
// kContactAccuracy for every contact point, these do ten times better.
constexpr double kOnSurfaceTol = gs::kContactAccuracy / 10;
constexpr double kContactTol = gs::kContactAccuracy;  // mm: any contact point on both surfaces
constexpr double kInsideTol = gs::kInWorkDepth;       // mm: deeper than this lies in the work
constexpr double kCoarseTol = 1e-4;   // values quoted to four digits, and iterates near a root
constexpr double kMilliTol = 1e-3;    // a coarse search's step
constexpr double kPrintedTol = 1e-6;  // a number as the tools print it: six decimals

// Captures everything the console layer prints while alive.
class ConsoleCapture {
 public:
  ConsoleCapture() : f_(std::tmpfile()) { gs::set_ConsoleStream(f_); }
  ~ConsoleCapture() {
    gs::set_ConsoleStream(nullptr);
    if (f_) std::fclose(f_);
  }
  std::string text() {
    std::fflush(f_);
    std::string s;
    std::rewind(f_);
    char buf[4096];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f_)) > 0) s.append(buf, k);
    return s;
  }

 private:
  std::FILE* f_;
};

// A whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline double dist(const gs::Vec3& a, const gs::Vec3& b) {
  return gs::VecDist(a, b);
}

inline void ExpectVec(const gs::Vec3& a, const gs::Vec3& b, double tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

inline void ExpectMat(const gs::Mat3& A, const gs::Mat3& B, double tol) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(A(i, j), B(i, j), tol) << "element " << i << j;
}

// The matrix whose columns are u, v, w (a frame's axes).
inline gs::Mat3 Columns(const gs::Vec3& u, const gs::Vec3& v, const gs::Vec3& w) {
  gs::Mat3 E;
  for (int i = 0; i < 3; i++) E(i, 0) = u[i], E(i, 1) = v[i], E(i, 2) = w[i];
  return E;
}

// Direction of a link at angle q in its own frame: it turns about z from +x.
inline gs::Vec3 LinkDir(double q) {
  return {std::cos(q), std::sin(q), 0.0};
}

// A rotation drawn uniformly over all attitudes: the matrix of a random unit quaternion.
inline gs::Mat3 RandomRotation(std::mt19937& g) {
  std::normal_distribution<double> n(0, 1);
  double w = n(g), x = n(g), y = n(g), z = n(g);
  const double s = std::sqrt(w * w + x * x + y * y + z * z);
  w /= s, x /= s, y /= s, z /= s;
  return gs::MatRows({1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                     {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                     {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)});
}

// ---- hook recorders: a test points the core's hooks here and reads the counters
inline int g_redraws = 0;  // redraws since the test cleared it
inline int g_exit = -1;    // status of the last exit; -1 none
inline void CountRedraw() {
  g_redraws++;
}
inline void RecordExit(int status) {
  g_exit = status;
}

// ---- fixtures
// Every test starts from the program's start-up state.
class Model : public ::testing::Test {
 protected:
  void SetUp() override { gs::start_Model(); }
};

// The start-up state with counted redraws and recorded exits; type() feeds keys to the
// keyboard handler as the window does.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::start_Model();
    g_redraws = 0;
    g_exit = -1;
    gs::set_RedrawHook(CountRedraw);
    gs::set_ExitHook(RecordExit);
  }
  void TearDown() override {
    gs::set_RedrawHook(nullptr);
    gs::set_ExitHook(nullptr);
  }
  void type(const std::string& keys) {
    for (unsigned char c : keys) gs::keyboard(c, 0, 0);
  }
};

}  // namespace gstest
