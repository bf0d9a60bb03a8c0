// Shared test helpers: console capture and named tolerances.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/console.h"
#include "geom/geom.h"

namespace gstest {

constexpr double kExact = 1e-12;         // pure arithmetic on exact inputs
constexpr double kRounding = 1e-9;       // a few rounded operations
constexpr double kOnSurfaceTol = 1e-6;   // contact point on a surface (mm)
constexpr double kUnitTol = 1e-9;        // length of a unit normal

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

inline double dist(const gs::Vec3& a, const gs::Vec3& b) { return gs::VecDist(a, b); }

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

}  // namespace gstest
