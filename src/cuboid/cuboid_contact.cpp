#include <cmath>

#include "base/console.h"
#include "base/hooks.h"
#include "base/state.h"
#include "grasp/records.h"
#include "hand/hand.h"
#include "work/work.h"
#include "contact/tip_edge_face.h"
#include "cuboid/cuboid.h"

namespace gs {

thread_local CuboidSearchFlags CubFlags;

// ---- gates

char VertexContability(int k) {
  const double z = WLink.WPNTG[k].z;
  return (-aFin <= z && z <= aFin) ? 'y' : 'n';
}

char EdgeContability(int k) {
  const double z0 = WLink.WEDGEG[k][0].z, z1 = WLink.WEDGEG[k][1].z;
  if ((z0 < -aFin && z1 < -aFin) || (z0 > aFin && z1 > aFin)) return 'n';
  return 'y';
}

char FaceContability(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3,
                     const Vec3& N) {
  const Vec3 F[4] = {F0, F1, F2, F3};
  auto in_slab = [](double z) { return -aFin <= z && z <= aFin; };
  int count = 0;
  for (int j = 0; j < 4; j++)
    if (in_slab(F[j].z)) count++;
  bool cand[4];
  for (int j = 0; j < 4; j++) {
    const double za = F[j].z, zb = F[(j + 1) % 4].z;
    cand[j] = !((za < -aFin && zb < -aFin) || (za > aFin && zb > aFin));
    if (cand[j]) count++;
  }

  char result = 'n';
  for (int j = 0; j < 4 && result == 'n'; j++) {
    if (!cand[j]) continue;
    const Vec3& Fj = F[j];
    Vec3 d = VecSub(F[(j + 1) % 4], Fj);
    const double len = VecNorm(d);
    if (std::fabs(d.z) >= eps1e5) {
      d = VecUnit(d);
      const double t = -Fj.z / d.z;
      if (t < 0.0 || t > len) continue;
      // Where the side crosses the plane of motion, the outside must face the joint axis.
      const Vec3 X = VecAdd(Fj, VecScale(t, d));
      if (X.x * N.x + X.y * N.y <= 0.0) {
        result = 'y';
        break;
      }
    }
    if (std::fabs(d.z) < eps1e5 && in_slab(Fj.z) && Fj.x * N.x + Fj.y * N.y <= 0.0) result = 'y';
  }
  if (count == 0 && result == 'n') result = 'z';
  return result;
}

// ---- replacement rules

bool CuboidReplaces(CuboidCase c, int sol, double qc1, char sgnInter, int ContSol2, double qc,
                    int slot1) {
  if (sol <= 0 || sgnInter == 'I') return false;
  switch (c) {
    case caseLE:
      // Beyond the link, an edge does not displace a face contact this link already had.
      return qc1 < qc && (sol == 1 || slot1 != 'F');
    case caseLP:
      if (qc1 < 0.0) return false;
      if (sol == 1) return ContSol2 != 1 || qc1 < qc;
      return ContSol2 != 1 && qc1 < qc;
    case caseTP:
      if (qc1 < 0.0) return false;
      return sol == 1 && (ContSol2 != 1 || qc1 < qc);
    case caseTE:
    case caseTF:
      return sol == 1 && (ContSol2 != 1 || qc1 < qc);
  }
  return false;
}

// ---- search

namespace {

// Best candidate of one call.
struct Best {
  double qc = 1000.0;
  int ContSol2 = 0;
  double L1 = 1000.0;
  double L2 = 0.0;
};

// Trace mode shows every candidate at its angle.
void show_Candidate(int n, int m, double qc1) {
  if (trcCuboid <= 0) return;
  Ang.qqf[n][m] = qc1;
  Cont.sgnCONTDraw[n][m] = 'y';
  redraw();
}

void wait_P() {
  if (trcCuboid > 0) pauseUntil('p');
}

void trace_Candidate(const char* tag, int k, int sol, double qc1, double LL1, double LL2) {
  if (trcCuboid <= 0) return;
  con_printf("\n  %s k=%d sol=%d qc1=%7.4f LL1=%7.4f LL2=%7.4f sgnInter=%c", tag, k, sol, qc1, LL1,
             LL2, CubFlags.sgnInter);
}

void print_Result(int n, int m, const Best& b, const Vec3& RC, const Vec3& NF) {
  const int* CP = Cont.ContPair[n][m];
  con_printf("\n☆----------CuboidContact()解 ContSol2=%d-------------------------☆", b.ContSol2);
  if (b.ContSol2 == 1)
    con_printf("\n  指リンク長内に接触点がある解");
  else if (b.ContSol2 > 1)
    con_printf("\n  指リンク長外に接触点 qqf[n][m]=qcだけ回転して次へ");
  con_printf("\n  qc=%7.4f L1=%6.3f ContPair[]=[%c %c %d %d] L1=%7.4f", b.qc, b.L1, CP[0], CP[1],
             CP[2], CP[3], b.L1);
  if (CP[1] == 'E')
    con_printf(" : 稜接触");
  else if (CP[1] == 'P')
    con_printf(" : 頂点接触");
  else if (CP[1] == 'F')
    con_printf(" : 面接触");
  con_printf("\n  RC[]=");
  prtVec(RC);
  con_printf("  NF[]=");
  prtVec(NF);
  con_printf("\n  確認：リンクから計算した接触点");
  const Vec3 R1 = VecAdd(VecScale(b.L1, {std::cos(b.qc), std::sin(b.qc), 0.0}), VecScale(aFin, NF));
  con_printf("\n  R1[]=");
  prtVec(R1);
}

}  // namespace

int FingerCuboidContact2(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2) {
  if (const char lt = LinkOrTip(n, m)) Mode.sgnLT = lt;
  const bool tip = Mode.sgnLT != 'L';
  int* CP = Cont.ContPair[n][m];
  const double qSaved = Ang.qqf[n][m];
  const char drawSaved = Cont.sgnCONTDraw[n][m];
  Best b;

  auto accept = [&](char fin, char wrk, int k, int sol, double qc1, double LL1, double LL2,
                    const Vec3& RC1, const Vec3& NF1, const Vec3& NW1) {
    b.ContSol2 = sol;
    CP[0] = fin;
    CP[1] = wrk;
    CP[2] = k;
    CP[3] = sol;
    b.qc = qc1;
    b.L1 = LL1;
    b.L2 = LL2;
    RC = RC1;
    NF = NF1;
    NW = NW1;
  };
  auto replaced = [&](const char* fmt, int k, int sol, double qOld, double qc1) {
    if (trcCuboid <= 0) return;
    con_printf(fmt, k, sol, qOld, qc1);
    wait_P();
  };

  if (trcCuboid > 0) {
    con_printf("\n☆=========直方体の接触 FingerCuboidContact2()始め [n,m]=[%d %d]========☆", n, m);
    con_printf("\n☆☆------------- (1) 稜との接触計算始め ----------------------☆☆");
  }
  for (int k = 0; k < 12; k++) {
    CubFlags.sgnEDGEC[k] = EdgeContability(k);
    if (trcCuboid > 0) con_printf("\n  稜k=%d sgnEDGEC=%c", k, CubFlags.sgnEDGEC[k]);
    if (CubFlags.sgnEDGEC[k] == 'n') continue;
    const Vec3& E0 = WLink.WEDGEG[k][0];
    const Vec3& E1 = WLink.WEDGEG[k][1];
    double qc1, LL1, LL2;
    Vec3 RC1, NF1, NW1;

    int sol = FinLinkEdgeContact(E0, E1, qc1, LL1, LL2, RC1, NF1, NW1);
    if (sol == 0)
      qc1 = 1000.0;  // the verdict of the previous candidate stays
    else
      CubFlags.sgnInter = FinCubInterfer(qc1, LL1);
    trace_Candidate("L-E", k, sol, qc1, LL1, LL2);
    show_Candidate(n, m, qc1);
    if (CuboidReplaces(caseLE, sol, qc1, CubFlags.sgnInter, b.ContSol2, b.qc, CP[1])) {
      const double qOld = b.qc;
      accept(sol == 1 ? 'L' : 'l', 'E', k, sol, qc1, LL1, LL2, RC1, NF1, NW1);
      replaced("\n☆●k=%d/12 L-E後解を置き換えsol=%d *qc=%6.3f→qc1=%6.3f●☆", k, sol, qOld, qc1);
    }
    if (!tip) continue;

    sol = TipEdgeCont(E0, E1, qc1, LL2, RC1, NF1, NW1);
    LL1 = lFin;
    if (sol == 0) {
      qc1 = 1000.0;
      CubFlags.sgnInter = 'N';
    } else {
      CubFlags.sgnInter = FinCubInterfer(qc1, lFin);
    }
    trace_Candidate("T-E", k, sol, qc1, LL1, LL2);
    show_Candidate(n, m, qc1);
    if (CuboidReplaces(caseTE, sol, qc1, CubFlags.sgnInter, b.ContSol2, b.qc, CP[1])) {
      const double qOld = b.qc;
      accept('T', 'E', k, 1, qc1, LL1, LL2, RC1, NF1, NW1);
      replaced("\n☆●k=%d/12 T=E後 解を置き換え sol=%d  *qc=%6.3f→qc1=%6.3f●☆", k, sol, qOld, qc1);
    }
  }

  if (trcCuboid > 0)
    con_printf("\n☆☆============== (3) 頂点との接触計算始め ===================☆☆");
  for (int k = 0; k < 8; k++) {
    WLink.sgnWPNTC[k] = VertexContability(k);
    if (trcCuboid > 0) con_printf("\n  頂点k=%d sgnWPNTC=%c", k, WLink.sgnWPNTC[k]);
    if (WLink.sgnWPNTC[k] == 'n') continue;
    const Vec3& P = WLink.WPNTG[k];
    double qc1, LL1;
    Vec3 NF1, NW1;

    int sol = FinLinkPntContact(P, qc1, NF1, NW1, LL1);
    if (sol == 0) {
      qc1 = 1000.0;
      CubFlags.sgnInter = 'N';
    } else {
      CubFlags.sgnInter = FinCubInterfer(qc1, LL1);
    }
    trace_Candidate("L-P", k, sol, qc1, LL1, 0.0);
    show_Candidate(n, m, qc1);
    if (CuboidReplaces(caseLP, sol, qc1, CubFlags.sgnInter, b.ContSol2, b.qc, CP[1])) {
      const double qOld = b.qc;
      accept(sol == 1 ? 'L' : 'l', 'P', k, sol, qc1, LL1, 0.0, P, NF1, NW1);
      replaced("\n☆●k=%d/8 L-P後 解を置き換え sol=%d  *qc=%6.3f→qc1=%6.3f●☆", k, sol, qOld, qc1);
    }
    if (!tip) continue;

    sol = FinTipPntContact(P, qc1, NF1, NW1);
    LL1 = lFin;
    if (sol == 0) {
      qc1 = 1000.0;
      CubFlags.sgnInter = 'I';
    } else {
      CubFlags.sgnInter = FinCubInterfer(qc1, lFin);
    }
    trace_Candidate("T-P", k, sol, qc1, LL1, 0.0);
    show_Candidate(n, m, qc1);
    if (CuboidReplaces(caseTP, sol, qc1, CubFlags.sgnInter, b.ContSol2, b.qc, CP[1])) {
      const double qOld = b.qc;
      accept('T', 'P', k, 1, qc1, LL1, 0.0, P, NF1, NW1);
      replaced("\n☆●k=%d/8 T-P後 解の置き換え sol=%d *qc=%6.3f→qc1=%6.3f●☆", k, sol, qOld, qc1);
    }
  }

  if (tip) {
    if (trcCuboid > 0)
      con_printf("\n☆☆=============== (5) 面との接触計算始め ====================☆☆");
    for (int k = 0; k < 6; k++) {
      const Vec3* F = WLink.WFACEG[k];
      const Vec3& N = WLink.WNORMG[k];
      CubFlags.sgnFACEC[k] = FaceContability(F[0], F[1], F[2], F[3], N);
      if (trcCuboid > 0) con_printf("\n  面k=%d sgnFACEC=%c", k, CubFlags.sgnFACEC[k]);
      if (CubFlags.sgnFACEC[k] != 'y') continue;
      double qc1;
      Vec3 RC1, NF1, NW1;
      const int sol = TipFaceCont(F[0], F[1], F[2], F[3], N, qc1, RC1, NF1, NW1);
      if (sol == 0) {
        qc1 = 1000.0;
        CubFlags.sgnInter = 'N';
      } else {
        CubFlags.sgnInter = FinCubInterfer(qc1, lFin);
      }
      trace_Candidate("T-F", k, sol, qc1, lFin, 0.0);
      show_Candidate(n, m, qc1);
      if (sol == 1 && CubFlags.sgnInter != 'I') {
        if (CuboidReplaces(caseTF, sol, qc1, CubFlags.sgnInter, b.ContSol2, b.qc, CP[1])) {
          const double qOld = b.qc;
          accept('T', 'F', k, 1, qc1, lFin, 0.0, RC1, NF1, NW1);
          replaced("\n☆●k=%d/6 T-F後 解の置き換え sol=%d *qc=%6.3f→qc1=%6.3f●☆", k, sol, qOld, qc1);
        }
        break;  // the first admissible face ends the search
      }
    }
  }

  if (b.ContSol2 > 0) store_Contact(Mode.nFIN, Mode.mFIN, RC, NF, NW);
  if (trcCuboid > 0) {
    // The candidate display leaves the link at its last candidate: put it back.
    if (b.ContSol2 > 0) {
      Ang.qqf[n][m] = b.qc;
    } else {
      Ang.qqf[n][m] = qSaved;
      Cont.sgnCONTDraw[n][m] = drawSaved;
    }
  }

  print_Result(n, m, b, RC, NF);
  if (b.ContSol2 > 0) {
    Cont.sgnCONTDraw[n][m] = 'y';
    redraw();
  }
  con_printf("\n〓描画 直方体接触最終解 sgnCPNTDraw[n][m]=%c", Cont.sgnCONTDraw[n][m]);
  con_printf("\n☆----------CuboidContact()解 [n,m]=[%d %d] ContSol2=%d end-----------☆\n", n, m,
             b.ContSol2);

  qc = b.qc;
  ContSol2 = b.ContSol2;
  return ContSol2;
}

}  // namespace gs
