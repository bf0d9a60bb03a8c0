// Shared test helpers: console capture and named tolerances.
#pragma once

#include <cstdio>
#include <string>

#include "app/console.h"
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

}  // namespace gstest
