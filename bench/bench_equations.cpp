// The hot equation solvers on a fixed mix of cases, beside GSL's general
// polynomial solver on the same quartics. One solver call per iteration.
#include <benchmark/benchmark.h>
#include <gsl/gsl_poly.h>

#include <random>
#include <vector>

#include "base/console.h"
#include "equations/equations.h"

namespace {

constexpr int kCases = 64;  // a power of two: the case index wraps with a mask

struct Coef4 {
  double c[4];
};
struct Coef3 {
  double c[3];
};
struct Coef6 {
  double k[6];
};

// Monic coefficients from roots: each step multiplies by (x - r) or by
// (x^2 - 2 re x + re^2 + im^2).
struct Poly {
  std::vector<double> p{1.0};
  void Real(double r) {
    std::vector<double> q(p.size() + 1, 0.0);
    for (size_t i = 0; i < p.size(); i++) {
      q[i] += p[i];
      q[i + 1] -= r * p[i];
    }
    p = q;
  }
  void Pair(double re, double im) {
    std::vector<double> q(p.size() + 2, 0.0);
    for (size_t i = 0; i < p.size(); i++) {
      q[i] += p[i];
      q[i + 1] -= 2 * re * p[i];
      q[i + 2] += (re * re + im * im) * p[i];
    }
    p = q;
  }
};

// Four real roots, two real and a pair, two pairs, a double root, and plain
// random coefficients, in equal shares.
const std::vector<Coef4>& Quartics() {
  static std::vector<Coef4> v = [] {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Coef4> out;
    for (int i = 0; i < kCases; i++) {
      Poly P;
      switch (i % 5) {
        case 0:
          for (int j = 0; j < 4; j++) P.Real(5 * u(rng));
          break;
        case 1:
          P.Real(5 * u(rng));
          P.Real(5 * u(rng));
          P.Pair(3 * u(rng), 0.1 + 3 * std::fabs(u(rng)));
          break;
        case 2:
          P.Pair(3 * u(rng), 0.1 + 3 * std::fabs(u(rng)));
          P.Pair(3 * u(rng), 0.1 + 3 * std::fabs(u(rng)));
          break;
        case 3: {
          double r = 2 * u(rng);
          P.Real(r);
          P.Real(r);
          P.Real(5 * u(rng));
          P.Real(5 * u(rng));
          break;
        }
        default:
          P.p = {1, 10 * u(rng), 10 * u(rng), 10 * u(rng), 10 * u(rng)};
      }
      out.push_back({{P.p[1], P.p[2], P.p[3], P.p[4]}});
    }
    return out;
  }();
  return v;
}

const std::vector<Coef3>& Cubics() {
  static std::vector<Coef3> v = [] {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Coef3> out;
    for (int i = 0; i < kCases; i++) {
      Poly P;
      P.Real(5 * u(rng));
      if (i % 3 == 0) {
        P.Pair(3 * u(rng), 0.1 + 3 * std::fabs(u(rng)));
      } else if (i % 3 == 1) {
        P.Real(5 * u(rng));
        P.Real(5 * u(rng));
      } else {
        P.p = {1, 10 * u(rng), 10 * u(rng), 10 * u(rng)};
      }
      out.push_back({{P.p[1], P.p[2], P.p[3]}});
    }
    return out;
  }();
  return v;
}

// All six coefficients present: always the general case (a quartic in cos q).
const std::vector<Coef6>& Tri2General() {
  static std::vector<Coef6> v = [] {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Coef6> out;
    while (out.size() < kCases) {
      Coef6 c;
      for (double& x : c.k) x = u(rng);
      if (std::fabs(c.k[2]) < 0.05 || std::fabs(c.k[3]) < 0.05 || std::fabs(c.k[4]) < 0.05)
        continue;
      out.push_back(c);
    }
    return out;
  }();
  return v;
}

void BM_Quartic(benchmark::State& state) {
  const auto& cases = Quartics();
  double out[4];
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gs::Quartic(cases[i++ & (kCases - 1)].c, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Quartic);

void BM_GslQuartic(benchmark::State& state) {
  const auto& cases = Quartics();
  gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(5);
  double z[8];
  unsigned i = 0;
  for (auto _ : state) {
    const double* c = cases[i++ & (kCases - 1)].c;
    double a[5] = {c[3], c[2], c[1], c[0], 1.0};  // ascending powers
    benchmark::DoNotOptimize(gsl_poly_complex_solve(a, 5, w, z));
    benchmark::DoNotOptimize(z);
  }
  gsl_poly_complex_workspace_free(w);
}
BENCHMARK(BM_GslQuartic);

void BM_Cubic(benchmark::State& state) {
  const auto& cases = Cubics();
  double out[3];
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gs::Cubic(cases[i++ & (kCases - 1)].c, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Cubic);

void BM_TRI2_general(benchmark::State& state) {
  gs::set_ConsoleStream(nullptr);
  const auto& cases = Tri2General();
  double out[4];
  unsigned i = 0;
  for (auto _ : state) {
    const double* k = cases[i++ & (kCases - 1)].k;
    benchmark::DoNotOptimize(gs::TRI2(k[0], k[1], k[2], k[3], k[4], k[5], out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TRI2_general);

}  // namespace
