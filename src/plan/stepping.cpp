#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "base/state.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "hand/hand.h"
#include "work/overlap.h"
#include "work/work.h"
#include "contact/contact.h"
#include "cuboid/cuboid.h"
#include "mesh/mesh.h"

namespace gs {

namespace {
thread_local StepHook g_step_hook = nullptr;

// The solver of each work, in the planner's calling form.
using WorkSolver = int (*)(int n, int m, double q0, double& qc, Vec3& RC, Vec3& NF, Vec3& NW);

int solve_Sphere(int, int, double q0, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  double LL1 = 0.0;  // not kept by the planner
  return FingerSphereContact(q0, WLink.RWG, Work.aSph, WLink.EWG, qc, LL1, RC, NF, NW);
}
int solve_Cylinder(int, int, double q0, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  return FingerCylinderContact(q0, WLink.RWG, WLink.EWG, qc, RC, NF, NW);
}
int solve_Cone(int, int, double q0, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  return FingerConeContact(q0, WLink.RWG, Work.hCone, Work.aCone, Work.alpha, WLink.EWG, qc, RC, NF,
                           NW);
}
int solve_Cuboid(int n, int m, double, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  int ContSol2 = 0;
  return FingerCuboidContact2(n, m, qc, RC, NF, NW, ContSol2);
}
int solve_Mesh(int n, int m, double, double& qc, Vec3& RC, Vec3& NF, Vec3& NW) {
  int ContSol2 = 0;
  return FingerMeshContact(n, m, qc, RC, NF, NW, ContSol2);
}

struct SolverEntry {
  char WORK1;
  WorkSolver solve;
};
const SolverEntry kSolvers[] = {
    {'1', solve_Sphere},
    {'2', solve_Cylinder},
    {'3', solve_Cone},
    {'4', solve_Cuboid},
    {'5', solve_Mesh},
};
}  // namespace

void set_StepHook(StepHook fn) {
  g_step_hook = fn;
}

int FinWrkContact(double* q, char WORK1, const Vec3& rwG, const Mat3& EwG, double* qOut, Vec3& RC,
                  Vec3& NF, Vec3& NW) {
  const int n = Mode.nFIN, m = Mode.mFIN;
  const double q0 = q[m];
  for (int k = 0; k <= 3; k++) qOut[k] = q[k];
  RC = NF = NW = Vec3{};

  set_WorkG(n, m, WORK1, q, rwG, EwG, WLink.RWG, WLink.EWG);  // sets the link frame as well
  // A first-joint check cannot see a link that starts in the work; its result is then no
  // first touch, and says so. On a link with a next one the straight finger beyond it turns
  // along: it counts too.
  const bool inWork0 =
      ElementInWork(LinkElement(n, m, Link.JM, Link.Efm, q0), Work, kInWorkDepth) ||
      (LinkOrTip(n, m) == 'L' &&
       ElementInWork(StraightFinger(n, m, Link.JM, Link.Efm, q0), Work, kInWorkDepth));
  Cont.sgnInWork0[n][m] = inWork0 ? 'y' : 'n';

  double qc = kNoAngleCurved;  // what a solver that finds nothing leaves
  int sol = 0;
  for (const SolverEntry& e : kSolvers)
    if (e.WORK1 == WORK1) sol = e.solve(n, m, q0, qc, RC, NF, NW);

  auto report = [&]() {
    if (!g_step_hook) return;
    StepResult r{};
    r.n = n;
    r.m = m;
    r.sgnLT = Mode.sgnLT;
    r.q0 = q0;
    r.qc = qc;
    r.sol = sol;
    r.JM = Link.JM;
    r.Efm = Link.Efm;
    r.RC = RC;
    r.NF = NF;
    r.NW = NW;
    r.CPNTA = Cont.CPNTA[n][m];
    r.NWA = Cont.NWA[n][m];
    r.sgnCONTDraw = Cont.sgnCONTDraw[n][m];
    for (int k = 0; k < 4; k++) r.ContPair[k] = Cont.ContPair[n][m][k];
    r.CShape = Cont.CShape[n][m];
    r.start_overlap = inWork0;
    g_step_hook(r);
  };
  if (sol == 0) {
    // Nothing found: the link stays where it was. A search that showed its
    // trial angles in qqf must not leave the finger at the last one, or the
    // next link's frame would be built from it.
    Ang.qqf[n][m] = q0;
    report();
    return 0;
  }

  Ang.qqf[n][m] = qc;
  qOut[m] = qc;
  Cont.CPNTA[n][m] = VecAdd(Link.JM, MatVec(Link.Efm, RC));
  Cont.NWA[n][m] = MatVec(Link.Efm, NW);
  if (sol == 1) {
    Cont.sgnCONTDraw[n][m] = 'y';
    Mode.cntCONTACT++;
  } else {
    Cont.sgnCONTDraw[n][m] = 'n';
  }
  Mode.sgnCALEnd = (Mode.nFIN >= 3 && Mode.mFIN >= 3) ? 'Y' : 'N';
  report();
  redraw();
  return sol;
}

void step_Grasp(unsigned char key) {
  if (Mode.sgnInter0 == 'N') {
    redraw();
    return;
  }
  Mode.sgnCALEnd = (Mode.nFIN == 3 && Mode.mFIN == 3) ? 'Y' : 'N';
  if (key == 's') {
    struct Row {
      int n, m, nn, mm;
    };
    static const Row kTable[] = {{0, 0, 1, 1}, {1, 1, 1, 2}, {1, 2, 2, 2},
                                 {2, 2, 2, 3}, {2, 3, 3, 2}, {3, 2, 3, 3}};
    const Row* row = nullptr;
    for (const Row& r : kTable)
      if (r.n == Mode.nFIN && r.m == Mode.mFIN) row = &r;
    if (!row) {
      // (3, 3) or a state the table does not know: the sequence is finished.
      Mode.sgnCALEnd = 'Y';
      redraw();
      return;
    }
    Mode.nFIN = row->nn;
    Mode.mFIN = row->mm;
    Mode.sgnLT = LinkOrTip(row->nn, row->mm);
    Mode.sgnCALEnd = 'N';
    if (trcKey > 0) {
      con_printf("\n★key():--------次の接触計算 nFIN=%d mFIN=%d sgnLT=%c------------", Mode.nFIN,
                 Mode.mFIN, Mode.sgnLT);
      for (int n = 1; n <= 3; n++) {
        con_printf("\n  qqf[%d][]=", n);
        prtVec(1, Hand.NJ[n], Ang.qqf[n]);  // the thumb has two joints
      }
    }
    Vec3 RC, NF, NW;
    int sol = FinWrkContact(Ang.qqf[Mode.nFIN], Work.WORK1, Work.rwG, Work.EwG, Ang.qqf[Mode.nFIN],
                            RC, NF, NW);
    if (trcKey > 0) {
      con_printf("\n★key():接触計算後 [n,m]=[%d %d] 解sol=%d 接触点数cntCONTACT=%d sgnCALEnd=%c",
                 Mode.nFIN, Mode.mFIN, sol, Mode.cntCONTACT, Mode.sgnCALEnd);
      if (Mode.sgnCALEnd == 'N')
        con_printf("\n\n★----------nFIN=%d mFIN=%d→次の指関節へ------------★", Mode.nFIN,
                   Mode.mFIN);
    }
  }
  if (Mode.nFIN == 3 && Mode.mFIN == 3) Mode.sgnCALEnd = 'Y';
  redraw();
}

}  // namespace gs
