#include <cmath>

#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "base/state.h"
#include "circle/circle.h"
#include "hand/hand.h"

namespace gs {

namespace {
constexpr double kH = 1e-8;       // finite-difference step
constexpr double kDetMin = 0.01;  // smaller Jacobians give no usable direction
constexpr int kGradMax = 100;     // Jacobians per run
constexpr double kStepCap = 0.1;  // largest component of a first step
constexpr double kShrink = 20.0;  // a failed step is tried again this much shorter
constexpr int kFailMax = 5;       // failures before a new Jacobian
constexpr double LScale = 50.0;   // L is iterated in units of a link length

// dpm = IEPN * PNErr0, and its largest component.
void NewtonStep(int N, const double* IEPN, const double* PNErr0, double* dpm, double& dpmmax) {
  dpmmax = 0.0;
  for (int j = 0; j < N; j++) {
    dpm[j] = 0.0;
    for (int k = 0; k < N; k++) dpm[j] += IEPN[j * N + k] * PNErr0[k];
    if (std::fabs(dpm[j]) > dpmmax) dpmmax = std::fabs(dpm[j]);
  }
}

thread_local bool g_show = true;  // trials are shown (and the tip's printed)

void ShowTrial(double q) {
  if (!g_show) return;
  Ang.qqf[Mode.nFIN][Mode.mFIN] = q;
  redraw();
}
}  // namespace

// ---- gradients

// Each Jacobian column moves one component by h; only a moved angle needs new trig.
double TipCircleContactGrad2(const double pm[2], const double cs[2][2], const double E0[2],
                             double aw, const Vec3& RWG, const Mat3& EWG, double IEPN[2][2],
                             double dpm[2], double& dpmmax) {
  Vec3 RF, NF, RW, NW, TW;
  double E1[2];
  for (int k = 0; k < 2; k++) {
    double ck[2][2] = {{cs[0][0], cs[0][1]}, {cs[1][0], cs[1][1]}};
    const double a = pm[k] + kH;
    ck[k][0] = std::cos(a), ck[k][1] = std::sin(a);
    TipCircleContactErr2(ck, aw, RWG, EWG, RF, NF, RW, NW, TW, E1);
    for (int j = 0; j < 2; j++) IEPN[j][k] = (E1[j] - E0[j]) / kH;
  }
  const double det = MatInv(2, &IEPN[0][0], 2);
  NewtonStep(2, &IEPN[0][0], E0, dpm, dpmmax);
  return det;
}

double TipCircleContactGrad2(const double pm[2], double aw, const Vec3& RWG, const Mat3& EWG,
                             double IEPN[2][2], double dpm[2], double& dpmmax) {
  Vec3 RF, NF, RW, NW, TW;
  double E0[2];
  const double cs[2][2] = {{std::cos(pm[0]), std::sin(pm[0])}, {std::cos(pm[1]), std::sin(pm[1])}};
  TipCircleContactErr2(cs, aw, RWG, EWG, RF, NF, RW, NW, TW, E0);
  return TipCircleContactGrad2(pm, cs, E0, aw, RWG, EWG, IEPN, dpm, dpmmax);
}

namespace {
// Component k of pmx is angle slot kAngle[k] of the trig (-1 for L).
constexpr int kAngle[4] = {0, -1, 1, 2};
}  // namespace

double CircleContactGrad4(const double pmx[4], const double cs[3][2], const double E0[4], double aw,
                          const Vec3& RWG, const Mat3& EWG, double IEPN[4][4], double dpm[4],
                          double& dpmmax) {
  Vec3 RF, NF, RW, PW, TW;
  double E1[4];
  for (int k = 0; k < 4; k++) {
    double ck[3][2];
    for (int i = 0; i < 3; i++) ck[i][0] = cs[i][0], ck[i][1] = cs[i][1];
    const double a = pmx[k] + kH;
    double L = LScale * pmx[1];
    if (kAngle[k] < 0)
      L = LScale * a;
    else
      ck[kAngle[k]][0] = std::cos(a), ck[kAngle[k]][1] = std::sin(a);
    CircleContactErr4(ck, L, aw, RWG, EWG, RF, NF, RW, PW, TW, E1);
    for (int j = 0; j < 4; j++) IEPN[j][k] = (E1[j] - E0[j]) / kH;
  }
  const double det = MatInv(4, &IEPN[0][0], 4);
  NewtonStep(4, &IEPN[0][0], E0, dpm, dpmmax);
  return det;
}

double CircleContactGrad4(const double pmx[4], double aw, const Vec3& RWG, const Mat3& EWG,
                          double IEPN[4][4], double dpm[4], double& dpmmax) {
  Vec3 RF, NF, RW, PW, TW;
  double E0[4];
  const double cs[3][2] = {{std::cos(pmx[0]), std::sin(pmx[0])},
                           {std::cos(pmx[2]), std::sin(pmx[2])},
                           {std::cos(pmx[3]), std::sin(pmx[3])}};
  CircleContactErr4(cs, LScale * pmx[1], aw, RWG, EWG, RF, NF, RW, PW, TW, E0);
  return CircleContactGrad4(pmx, cs, E0, aw, RWG, EWG, IEPN, dpm, dpmmax);
}

// ---- the shared search

int NewtonSearch(const NewtonSteps& s, const double* start, double* p) {
  const int N = s.N;
  double pm1[4] = {}, pm2[4] = {}, dpm[4] = {}, dpm2[4] = {};
  for (int j = 0; j < N; j++) pm1[j] = start[j];
  const double CErr0 = s.eval(s.ctx, pm1);
  s.keep(s.ctx);
  if (CErr0 < kCircleConverged) {
    for (int j = 0; j < N; j++) p[j] = pm1[j];
    return 1;
  }
  double CErr1 = CErr0;
  double det1 = 0.0;
  int cntG = 1;
  for (;;) {
    double dpmmax = 0.0;
    const double det2 = s.grad(s.ctx, pm1, dpm, dpmmax);
    if (cntG == 1) det1 = det2;
    cntG++;
    if (det1 * det2 < 0.0 || std::fabs(det2) < kDetMin || cntG >= kGradMax) break;
    if (!(dpmmax > 0.0)) break;  // no direction to scale (never a 0/0 step)

    const double lim = dpmmax < kStepCap ? dpmmax : kStepCap;
    for (int j = 0; j < N; j++) dpm2[j] = lim * dpm[j] / dpmmax;
    int cntdpm = 0;
    bool moved = false;
    double tried[kFailMax + 1][4];  // the trials of a round that moves nowhere
    while (cntdpm <= kFailMax) {
      for (int j = 0; j < N; j++) pm2[j] = pm1[j] - dpm2[j];
      const double CErr2 = s.eval(s.ctx, pm2);
      s.show(s.ctx, pm2);
      if (CErr2 < kCircleConverged) {
        s.keep(s.ctx);
        for (int j = 0; j < N; j++) p[j] = pm2[j];
        return 1;
      }
      if (CErr2 < CErr1) {
        // Keep walking with the same step while the error falls.
        for (int j = 0; j < N; j++) pm1[j] = pm2[j];
        CErr1 = CErr2;
        s.keep(s.ctx);
        moved = true;
        continue;
      }
      if (!moved && s.pure)
        for (int j = 0; j < N; j++) tried[cntdpm][j] = pm2[j];
      cntdpm++;
      if (cntdpm <= kFailMax)
        for (int j = 0; j < N; j++) dpm2[j] /= kShrink;
    }
    if (!moved && s.pure) {
      // Stuck: the next Jacobian is built at the same point, so every round up to the last
      // one repeats this one's failed trials. They are only shown again, not evaluated.
      for (; cntG + 1 < kGradMax; cntG++)
        for (int t = 0; t <= kFailMax; t++) s.show(s.ctx, tried[t]);
      break;
    }
  }
  for (int j = 0; j < N; j++) p[j] = pm1[j];
  return 0;
}

// ---- fingertip on a rim

namespace {
struct TipRun {
  double aw;
  Vec3 RWG;
  Mat3 EWG;
  Vec3 RF, NF, RW, NW, TW;  // latest evaluation
  double cs[2][2], E[2];    // ... its trig and errors
  Vec3 bRW, bNF, bNW, bTW;  // best point's
  double bcs[2][2], bE[2];
};

double TipEval(void* c, const double* p) {
  TipRun& r = *static_cast<TipRun*>(c);
  // Through locals: stores into r could alias p, and the cosine and sine of one angle
  // then no longer share one call.
  const double a0 = p[0], a1 = p[1];
  r.cs[0][0] = std::cos(a0), r.cs[0][1] = std::sin(a0);
  r.cs[1][0] = std::cos(a1), r.cs[1][1] = std::sin(a1);
  return TipCircleContactErr2(r.cs, r.aw, r.RWG, r.EWG, r.RF, r.NF, r.RW, r.NW, r.TW, r.E);
}
void TipKeep(void* c) {
  TipRun& r = *static_cast<TipRun*>(c);
  r.bRW = r.RW, r.bNF = r.NF, r.bNW = r.NW, r.bTW = r.TW;
  for (int i = 0; i < 2; i++) r.bcs[i][0] = r.cs[i][0], r.bcs[i][1] = r.cs[i][1], r.bE[i] = r.E[i];
}
void TipShow(void*, const double* p) {
  if (!g_show) return;
  ShowTrial(p[0]);
  con_printf("\n〓描画Newton2()3");
  con_printf(" qqf[n=%d][]=", Mode.nFIN);
  prtVec(1, 3, Ang.qqf[Mode.nFIN]);
}
// The search builds a Jacobian only at its best point so far: its trig and errors are kept.
double TipGrad(void* c, const double* p, double* dpm, double& dpmmax) {
  TipRun& r = *static_cast<TipRun*>(c);
  double IEPN[2][2];
  return TipCircleContactGrad2(p, r.bcs, r.bE, r.aw, r.RWG, r.EWG, IEPN, dpm, dpmmax);
}
}  // namespace

int FinTipCircleNewton2(char letter, const double pm0[2], const Vec3& RWG, double aw,
                        const Mat3& EWG, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, Vec3& TW,
                        double pm[2]) {
  (void)letter;  // both rims are solved alike
  sgnTrace = 0;
  TipRun run{};
  run.aw = aw, run.RWG = RWG, run.EWG = EWG;
  const NewtonSteps s{2, &run, TipEval, TipKeep, TipShow, TipGrad, true};
  // Always from just behind the straight finger, whatever the caller's angle.
  const double start[2] = {-0.1, pm0[1] + 0.1};
  double p[2];
  const int ok = NewtonSearch(s, start, p);
  if (ok && g_show) Ang.qqf[Mode.nFIN][Mode.mFIN] = p[0];
  qc = p[0];
  RC = run.bRW, NF = run.bNF, NW = run.bNW, TW = run.bTW;
  pm[0] = p[0], pm[1] = p[1];
  return ok;
}

void set_TrialShow(bool on) {
  g_show = on;
}
bool trial_Show() {
  return g_show;
}

int FinTipCircleNewtonAt(const double pm0[2], const Vec3& RWG, double aw, const Mat3& EWG,
                         double& qc, Vec3& RC, Vec3& NF, Vec3& NW, Vec3& TW, double pm[2]) {
  const bool show = g_show;
  g_show = false;
  TipRun run{};
  run.aw = aw, run.RWG = RWG, run.EWG = EWG;
  const NewtonSteps s{2, &run, TipEval, TipKeep, TipShow, TipGrad, true};
  double p[2];
  const int ok = NewtonSearch(s, pm0, p);
  g_show = show;
  qc = p[0];
  RC = run.bRW, NF = run.bNF, NW = run.bNW, TW = run.bTW;
  pm[0] = p[0], pm[1] = p[1];
  return ok;
}

// ---- link body on a rim

namespace {
struct LinkRun {
  double aw;
  Vec3 RWG;
  Mat3 EWG;
  Vec3 RF, NF, RW, PW, TW;
  double cs[3][2], E[4];  // trig of q, phi, theta and errors of the latest evaluation
  Vec3 bRF, bNF, bPW, bTW;
  double bcs[3][2], bE[4];
};

double LinkEval(void* c, const double* px) {
  LinkRun& r = *static_cast<LinkRun*>(c);
  const double q = px[0], L = LScale * px[1], phi = px[2], th = px[3];  // locals, as in TipEval
  r.cs[0][0] = std::cos(q), r.cs[0][1] = std::sin(q);
  r.cs[1][0] = std::cos(phi), r.cs[1][1] = std::sin(phi);
  r.cs[2][0] = std::cos(th), r.cs[2][1] = std::sin(th);
  return CircleContactErr4(r.cs, L, r.aw, r.RWG, r.EWG, r.RF, r.NF, r.RW, r.PW, r.TW, r.E);
}
void LinkKeep(void* c) {
  LinkRun& r = *static_cast<LinkRun*>(c);
  r.bRF = r.RF, r.bNF = r.NF, r.bPW = r.PW, r.bTW = r.TW;
  for (int i = 0; i < 3; i++) r.bcs[i][0] = r.cs[i][0], r.bcs[i][1] = r.cs[i][1];
  for (int j = 0; j < 4; j++) r.bE[j] = r.E[j];
}
void LinkShow(void*, const double* px) {
  ShowTrial(px[0]);
}
double LinkGrad(void* c, const double* px, double* dpm, double& dpmmax) {
  LinkRun& r = *static_cast<LinkRun*>(c);
  double IEPN[4][4];
  return CircleContactGrad4(px, r.bcs, r.bE, r.aw, r.RWG, r.EWG, IEPN, dpm, dpmmax);
}
}  // namespace

int FinCircleNewton4(const double pm0[4], const Vec3& RWG, double aw, const Mat3& EWG, double& qc,
                     double& L, Vec3& RC, Vec3& NF, Vec3& PW, Vec3& TW, double pm[4]) {
  LinkRun run{};
  run.aw = aw, run.RWG = RWG, run.EWG = EWG;
  const NewtonSteps s{4, &run, LinkEval, LinkKeep, LinkShow, LinkGrad, true};
  const double start[4] = {pm0[0], pm0[1] / LScale, pm0[2], pm0[3]};
  double px[4];
  const int ok = NewtonSearch(s, start, px);
  if (ok && g_show) Ang.qqf[Mode.nFIN][Mode.mFIN] = px[0];
  qc = px[0];
  L = LScale * px[1];
  RC = run.bRF, NF = run.bNF, PW = run.bPW, TW = run.bTW;
  pm[0] = px[0], pm[1] = L, pm[2] = px[2], pm[3] = px[3];
  return ok ? LinkFootClass(L) : 0;
}

}  // namespace gs
