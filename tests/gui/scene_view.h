// Helpers of the window tests: pictures, colour classes, and where a point of the
// base frame lands in the 600 x 600 window. The projection is worked out here by
// hand from the camera constants, independently of GLU, so a wrong camera in the
// renderer shows up as markers and solids in the wrong place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace guitest {

constexpr int kSize = 600;  // window width and height (px)

struct Rgb {
  int r, g, b;
};

// Pixels addressed like window coordinates: x from the left, y from the bottom.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // rows from the bottom up
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
    return {p[0], p[1], p[2]};
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Binary PPM (P6, maxval 255) as written by ImageMagick; rows come top down.
inline bool ReadPpm(const std::string& path, Picture& pic) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int maxval = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &pic.w, &pic.h, &maxval) == 3 && maxval == 255 &&
                  std::fgetc(f) != EOF;
  std::vector<unsigned char> top(ok ? 3 * static_cast<size_t>(pic.w) * pic.h : 0);
  const bool full = ok && std::fread(top.data(), 1, top.size(), f) == top.size();
  std::fclose(f);
  if (!full) return false;
  pic.rgb.resize(top.size());
  const size_t row = 3 * static_cast<size_t>(pic.w);
  for (int y = 0; y < pic.h; y++)
    std::copy(top.begin() + (pic.h - 1 - y) * row, top.begin() + (pic.h - y) * row,
              pic.rgb.begin() + y * row);
  return true;
}

// ---- colour classes. Lit solids show their ambient colour plus up to 0.8 of grey
// from the diffuse light, so "red" is red clearly above green and blue, and so on.
inline bool IsWhite(Rgb c) {
  return c.r >= 250 && c.g >= 250 && c.b >= 250;
}
inline bool IsBlack(Rgb c) {
  return c.r == 0 && c.g == 0 && c.b == 0;
}
inline bool IsDark(Rgb c) {
  return c.r <= 60 && c.g <= 60 && c.b <= 60;
}
inline bool IsRedish(Rgb c) {
  return c.r >= c.g + 40 && c.r >= c.b + 40 && std::abs(c.g - c.b) <= 30;
}
inline bool IsBlueish(Rgb c) {
  return c.b >= c.r + 40 && c.b >= c.g + 40 && std::abs(c.r - c.g) <= 30;
}
inline bool IsYellowish(Rgb c) {
  return c.r >= 150 && c.g >= 150 && std::abs(c.r - c.g) <= 30 && c.b + 60 <= std::min(c.r, c.g);
}
inline bool IsPureBlue(Rgb c) {
  return c.r == 0 && c.g == 0 && c.b == 255;
}

// Pixels of a class in the box [x0, x1] x [y0, y1] (clipped to the picture).
template <class Pred>
int Count(const Picture& pic, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  for (int y = std::max(0, y0); y <= std::min(pic.h - 1, y1); y++)
    for (int x = std::max(0, x0); x <= std::min(pic.w - 1, x1); x++) n += pred(pic.at(x, y));
  return n;
}

// Horizontal extent of the pixels of a class in a band; false if there are none.
template <class Pred>
bool Extent(const Picture& pic, int x0, int y0, int x1, int y1, Pred pred, int& lo, int& hi) {
  lo = pic.w, hi = -1;
  for (int y = std::max(0, y0); y <= std::min(pic.h - 1, y1); y++)
    for (int x = std::max(0, x0); x <= std::min(pic.w - 1, x1); x++)
      if (pred(pic.at(x, y))) lo = std::min(lo, x), hi = std::max(hi, x);
  return hi >= 0;
}

// ---- the camera: perspective 30 deg across the shorter side of the window, square
// pixels, eye at distance 14 (azimuth 0.2 rad, height 8) looking at the origin with
// z up, then the user's view rotations and translation.
struct View {
  double p = 4.0, q = -18.0, r = 5.0;  // degrees
  double tX = 0.0, tY = 0.0, tZ = -0.5;
};

struct M4 {
  double a[4][4] = {};
};

inline M4 Mul(const M4& A, const M4& B) {
  M4 C;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++) C.a[i][j] += A.a[i][k] * B.a[k][j];
  return C;
}

inline M4 Identity() {
  M4 I;
  for (int i = 0; i < 4; i++) I.a[i][i] = 1.0;
  return I;
}

inline M4 Rot(int axis, double deg) {
  const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  M4 R = Identity();
  R.a[i][i] = c, R.a[i][j] = -s, R.a[j][i] = s, R.a[j][j] = c;
  return R;
}

inline M4 SceneMatrix(const View& v, double aspect = 1.0) {
  const double zn = 1.0, zf = 100.0, half = std::tan(15.0 * M_PI / 180.0);
  // Half the shorter side spans tan(15 deg).
  const double fy = aspect >= 1.0 ? 1.0 / half : aspect / half, fx = fy / aspect;
  M4 P;
  P.a[0][0] = fx, P.a[1][1] = fy;
  P.a[2][2] = (zf + zn) / (zn - zf), P.a[2][3] = 2.0 * zf * zn / (zn - zf), P.a[3][2] = -1.0;

  const double eye[3] = {14.0 * std::cos(0.2), 14.0 * std::sin(0.2), 8.0};
  double fw[3] = {-eye[0], -eye[1], -eye[2]};
  const double fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
  for (double& x : fw) x /= fl;
  double s[3] = {fw[1], -fw[0], 0.0};  // fw x (0, 0, 1)
  const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1]);
  s[0] /= sl, s[1] /= sl;
  const double u[3] = {s[1] * fw[2] - s[2] * fw[1], s[2] * fw[0] - s[0] * fw[2],
                       s[0] * fw[1] - s[1] * fw[0]};
  M4 L = Identity();
  for (int k = 0; k < 3; k++) L.a[0][k] = s[k], L.a[1][k] = u[k], L.a[2][k] = -fw[k];
  for (int i = 0; i < 3; i++)
    L.a[i][3] = -(L.a[i][0] * eye[0] + L.a[i][1] * eye[1] + L.a[i][2] * eye[2]);

  M4 T = Identity();
  T.a[0][3] = v.tX, T.a[1][3] = v.tY, T.a[2][3] = v.tZ;
  return Mul(Mul(Mul(Mul(Mul(P, L), Rot(0, v.p)), Rot(1, v.q)), Rot(2, v.r)), T);
}

// Where the eye stands in the base frame (mm): the camera's eye carried back
// through the view rotations and translation.
inline void EyeInBase(const View& v, double out[3]) {
  const double eye[4] = {14.0 * std::cos(0.2), 14.0 * std::sin(0.2), 8.0, 1.0};
  const M4 back = Mul(Mul(Rot(2, -v.r), Rot(1, -v.q)), Rot(0, -v.p));
  const double t[3] = {v.tX, v.tY, v.tZ};
  for (int i = 0; i < 3; i++) {
    double c = 0.0;
    for (int k = 0; k < 4; k++) c += back.a[i][k] * eye[k];
    out[i] = 50.0 * (c - t[i]);
  }
}

// Window position (px, y from the bottom) of a point given in mm in the base frame,
// in a window of w x h pixels.
inline void Project(const View& v, double x, double y, double z, double& wx, double& wy,
                    int w = kSize, int h = kSize) {
  const M4 M = SceneMatrix(v, static_cast<double>(w) / h);
  const double p[4] = {x / 50.0, y / 50.0, z / 50.0, 1.0};
  double c[4] = {};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++) c[i] += M.a[i][k] * p[k];
  wx = (c[0] / c[3] + 1.0) * w / 2.0;
  wy = (c[1] / c[3] + 1.0) * h / 2.0;
}

}  // namespace guitest
