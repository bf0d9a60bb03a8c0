#include <cmath>
#include <cstdlib>

#include "base/console.h"
#include "base/hooks.h"
#include "geom/geom.h"

namespace gs {

namespace {
void* default_alloc(unsigned long bytes) {
  return std::malloc(bytes);
}
thread_local MatInvAlloc g_alloc = default_alloc;
}  // namespace

void set_MatInvAlloc(MatInvAlloc fn) {
  g_alloc = fn ? fn : default_alloc;
}

double MatInv(int n, double* A, int lda) {
  // Work storage for one call: LU copy, row order and two scratch arrays. The Newton
  // searches invert 2x2 and 4x4 Jacobians many times a step: those fit on the stack,
  // unless a test has replaced the allocation.
  constexpr int kSmall = 4;
  double Ws[kSmall * kSmall];
  int ps[kSmall], rs[kSmall], qs[kSmall];
  const bool heap = n > kSmall || g_alloc != default_alloc;
  double* W = heap ? static_cast<double*>(g_alloc(sizeof(double) * n * n)) : Ws;
  int* p = heap ? static_cast<int*>(g_alloc(sizeof(int) * n)) : ps;
  int* r = heap ? static_cast<int*>(g_alloc(sizeof(int) * n)) : rs;
  int* q = heap ? static_cast<int*>(g_alloc(sizeof(int) * n)) : qs;
  auto release = [&]() {
    if (!heap) return;
    std::free(W);
    std::free(p);
    std::free(r);
    std::free(q);
  };
  if (!W || !p || !r || !q) {
    con_printf("memory overflow\n");
    gs_exit(1);
    release();  // reached only when a test's exit hook returns
    return 0.0;
  }

  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) W[i * n + j] = A[i * lda + j];
    p[i] = i;
  }

  for (int k = 0; k < n; k++) {
    int best = k;
    for (int i = k + 1; i < n; i++)
      if (std::fabs(W[p[i] * n + k]) > std::fabs(W[p[best] * n + k])) best = i;
    int t = p[k];
    p[k] = p[best];
    p[best] = t;

    int rk = p[k];
    double piv = W[rk * n + k];
    if (std::fabs(piv) < 1e-16) {
      con_printf("\n%d row = %11.3e, no inverse", rk, piv);
      release();
      return 0.0;
    }
    for (int i = k + 1; i < n; i++) {
      int s = p[i];
      double f = W[s * n + k] / piv;
      W[s * n + k] = f;
      for (int j = k + 1; j < n; j++) W[s * n + j] -= f * W[rk * n + j];
    }
  }

  // Sign of the permutation, one transposition at a time.
  for (int i = 0; i < n; i++) r[i] = p[i];
  for (int i = 0; i < n; i++) q[r[i]] = i;
  double sign = 1.0;
  for (int i = 0; i < n - 1; i++) {
    if (r[i] != i) {
      int j = r[i];
      r[q[i]] = j;
      q[j] = q[i];
      sign = -sign;
    }
  }

  double det = sign;
  for (int i = 0; i < n; i++) det *= W[p[i] * n + i];

  if (std::fabs(det) > 1e-6) {
    for (int c = 0; c < n; c++) {
      for (int i = 0; i < n; i++) {
        double y = (p[i] == c) ? 1.0 : 0.0;
        for (int j = 0; j < i; j++) y -= W[p[i] * n + j] * A[j * lda + c];
        A[i * lda + c] = y;
      }
      for (int i = n - 1; i >= 0; i--) {
        double x = A[i * lda + c];
        for (int j = i + 1; j < n; j++) x -= W[p[i] * n + j] * A[j * lda + c];
        A[i * lda + c] = x / W[p[i] * n + i];
      }
    }
  }
  release();
  return det;
}

}  // namespace gs
