#include <cmath>
#include <utility>
#include <cstring>

#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "base/state.h"
#include "contact/ball_sweep.h"
#include "contact/first_touch.h"
#include "contact/tip_edge_face.h"
#include "contact/tolerances.h"
#include "cuboid/cuboid.h"
#include "equations/tolerances.h"
#include "geom/geom.h"
#include "grasp/records.h"
#include "hand/foot.h"
#include "hand/hand.h"
#include "work/work.h"

namespace gs {

thread_local GS_CONSTINIT CuboidSearchFlags CubFlags{};

// ---- gates

namespace {
// The slab |z| <= aFin that the body sweeps, with its faces: an element on them by rounding
// (a turned work's face 1e-10 mm off the slab's) is grazed there.
constexpr double kSlab = aFin + kContactAccuracy;
}  // namespace

char VertexContability(int k) {
  const double z = WLink.WPNTG[k].z;
  return (-kSlab <= z && z <= kSlab) ? 'y' : 'n';
}

char EdgeContability(int k) {
  const double z0 = WLink.WEDGEG[k][0].z, z1 = WLink.WEDGEG[k][1].z;
  if ((z0 < -kSlab && z1 < -kSlab) || (z0 > kSlab && z1 > kSlab)) return 'n';
  return 'y';
}

char FaceContability(const Vec3& F0, const Vec3& F1, const Vec3& F2, const Vec3& F3,
                     const Vec3& N) {
  const Vec3 F[4] = {F0, F1, F2, F3};
  auto in_slab = [](double z) { return -kSlab <= z && z <= kSlab; };
  int count = 0;
  for (int j = 0; j < 4; j++)
    if (in_slab(F[j].z)) count++;
  bool cand[4];
  for (int j = 0; j < 4; j++) {
    const double za = F[j].z, zb = F[(j + 1) % 4].z;
    cand[j] = !((za < -kSlab && zb < -kSlab) || (za > kSlab && zb > kSlab));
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

bool CuboidReaches(int sol, bool tip) {
  // Beyond the link the straight next link stands in for the finger, up to its own end; past
  // that, and past a last link's end, nothing of the finger is there.
  return sol == 1 || (!tip && sol <= kCodeNextLink);
}

namespace {
// Where a candidate stands in the order of first touch: its class (0 first), then how far
// the joint turns to reach it.
struct Rank {
  int cls;
  double turn;
};
Rank RankOf(const CuboidStep& st, int sol, double q) {
  const bool closing = q >= st.q0 - kOpeningTol;
  const int cls = (closing ? 0 : 2) + (CuboidReaches(sol, st.tip) ? 0 : 1);
  return {cls, closing ? q - st.q0 : st.q0 - q};
}
}  // namespace

CuboidStep OpeningStep(const CuboidStep& st) {
  CuboidStep m = st;
  m.q0 = -st.q0;
  m.qMax = std::nextafter(PIH, 0.0);
  m.closingOnly = true;
  return m;
}

bool CuboidReplaces(const CuboidStep& st, int sol, double qc1, char sgnInter, int ContSol2,
                    double qc) {
  if (sol <= 0 || sgnInter == 'I') return false;
  if (!(qc1 > -PIH && qc1 <= st.qMax)) return false;  // through the palm, or not an angle
  // The mirror pass looks for touches only: where nothing touches, no stand-in further out.
  if (st.closingOnly && (qc1 < st.q0 - kOpeningTol || !CuboidReaches(sol, st.tip))) return false;
  if (ContSol2 == 0) return true;
  const Rank a = RankOf(st, sol, qc1), b = RankOf(st, ContSol2, qc);
  if (a.cls != b.cls) return a.cls < b.cls;
  // The first touch: the shorter turn; of equal ones (within kSameTouch) a contact of this link.
  if (std::fabs(a.turn - b.turn) <= kSameTouch) return sol == 1 && ContSol2 != 1;
  return a.turn < b.turn;
}

// ---- search

namespace {

// Best candidate of one call.
struct Best {
  double qc = kNoAngle;
  int ContSol2 = 0;
  double L1 = kNoFoot;
  double L2 = 0.0;
};

// One candidate. The link and the tip case of one element share it, so that a tip solver that
// finds nothing leaves the link solver's values in the trace, as they are.
struct Candidate {
  double qc1 = 0.0, LL1 = 0.0, LL2 = 0.0;
  Vec3 RC1, NF1, NW1;
};

struct CaseRow;

// One solved case, kept for the choice after every case has been tried.
struct Found {
  const CaseRow* row;
  int k;
  int sol;
  char inter;  // its interference verdict
  Candidate c;
  char wrk;            // the work element's letter where the row does not fix it, else 0
  bool check = false;  // the fingertip's check: a fixed case at the same angle keeps the touch
};
// 12 edges and 8 vertices with two cases each, 6 faces with one, the straight finger's tip
// (on a last link its fingertip).
constexpr int kMaxFound = 47;

// What one call of the search carries from case to case.
struct Search {
  int n, m;
  CuboidStep step;
  Best b;
  Vec3 &RC, &NF, &NW;  // written at each replacement only
  Found found[kMaxFound];
  int nFound;
};

// Trace mode shows every candidate at its angle.
void show_Candidate(int n, int m, double qc1) {
  if (trcCuboid <= 0) return;
  Ang.qqf[n][m] = qc1;
  Cont.sgnCONTDraw[n][m] = 'y';
  redraw();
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

// ---- the cases: a solver on element k of the work in the link frame

int solve_LE(int k, Candidate& c) {
  return FinLinkEdgeContact(WLink.WEDGEG[k][0], WLink.WEDGEG[k][1], c.qc1, c.LL1, c.LL2, c.RC1,
                            c.NF1, c.NW1);
}
int solve_TE(int k, Candidate& c) {
  const int sol =
      TipEdgeCont(WLink.WEDGEG[k][0], WLink.WEDGEG[k][1], c.qc1, c.LL2, c.RC1, c.NF1, c.NW1);
  c.LL1 = lFin;
  return sol;
}
int solve_LP(int k, Candidate& c) {
  c.RC1 = WLink.WPNTG[k];  // the contact is the vertex itself
  c.LL2 = 0.0;
  return FinLinkPntContact(WLink.WPNTG[k], c.qc1, c.NF1, c.NW1, c.LL1);
}
int solve_TP(int k, Candidate& c) {
  c.RC1 = WLink.WPNTG[k];
  c.LL2 = 0.0;
  const int sol = FinTipPntContact(WLink.WPNTG[k], c.qc1, c.NF1, c.NW1);
  c.LL1 = lFin;
  return sol;
}
int solve_TF(int k, Candidate& c) {
  const Vec3* F = WLink.WFACEG[k];
  c.LL1 = lFin;
  c.LL2 = 0.0;
  return TipFaceCont(F[0], F[1], F[2], F[3], WLink.WNORMG[k], c.qc1, c.RC1, c.NF1, c.NW1);
}

int solve_None(int, Candidate&) {
  return 0;
}

struct CaseRow {
  CuboidCase rule;  // the case this row is
  int (*solve)(int k, Candidate& c);
  const char* tag;          // trace tag
  char fin, finBeyond;      // ContPair[0] for code 1 and for a position beyond the link
  char wrk;                 // ContPair[1]
  char noVerdict;           // sgnInter when the solver finds nothing; 0 keeps the last
  const char* replacedFmt;  // trace line of a replacement: k, sol, old qc, new qc
};

// In the order of CuboidCase.
constexpr CaseRow kCases[] = {
    {caseLE, solve_LE, "L-E", 'L', 'l', 'E', 0,
     "\n☆●k=%d/12 L-E後解を置き換えsol=%d *qc=%6.3f→qc1=%6.3f●☆"},
    {caseTE, solve_TE, "T-E", 'T', 'T', 'E', 'N',
     "\n☆●k=%d/12 T=E後 解を置き換え sol=%d  *qc=%6.3f→qc1=%6.3f●☆"},
    {caseLP, solve_LP, "L-P", 'L', 'l', 'P', 'N',
     "\n☆●k=%d/8 L-P後 解を置き換え sol=%d  *qc=%6.3f→qc1=%6.3f●☆"},
    // A fingertip that misses a vertex leaves the verdict 'I', not 'N'.
    {caseTP, solve_TP, "T-P", 'T', 'T', 'P', 'I',
     "\n☆●k=%d/8 T-P後 解の置き換え sol=%d *qc=%6.3f→qc1=%6.3f●☆"},
    {caseTF, solve_TF, "T-F", 'T', 'T', 'F', 'N',
     "\n☆●k=%d/6 T-F後 解の置き換え sol=%d *qc=%6.3f→qc1=%6.3f●☆"},
    // Solved by solve_StraightTip, which also names the element.
    {caseST, solve_None, "l-T", 'l', 'l', 'F', 0,
     "\n☆●k=%d l-T後 解の置き換え sol=%d *qc=%6.3f→qc1=%6.3f●☆"},
};
static_assert(kCases[caseLE].rule == caseLE && kCases[caseTE].rule == caseTE &&
                  kCases[caseLP].rule == caseLP && kCases[caseTP].rule == caseTP &&
                  kCases[caseTF].rule == caseTF && kCases[caseST].rule == caseST,
              "kCases is indexed by CuboidCase");

// Solves one case at element k: sentinel or interference verdict, trace, trial display; a
// solution is kept for the choice. Returns the solver's code.
int solve_Case(const CaseRow& row, int k, Candidate& c, Search& s) {
  const int sol = row.solve(k, c);
  if (sol == 0) {
    c.qc1 = kNoAngle;
    if (row.noVerdict) CubFlags.sgnInter = row.noVerdict;
  } else {
    CubFlags.sgnInter = FinCubAxisInterfer(c.qc1, c.LL1);
  }
  trace_Candidate(row.tag, k, sol, c.qc1, c.LL1, c.LL2);
  show_Candidate(s.n, s.m, c.qc1);
  if (sol > 0 && s.nFound < kMaxFound)
    s.found[s.nFound++] = Found{&row, k, sol, CubFlags.sgnInter, c, 0};
  return sol;
}

// The number of the cuboid's element of kind e ('F', 'E', 'P') nearest to the point p.
int NearestElement(char e, const Vec3& p) {
  int best = 0;
  double dBest = 1e300;
  const int count = e == 'P' ? 8 : e == 'E' ? 12 : 6;
  for (int k = 0; k < count; k++) {
    double d;
    if (e == 'P') {
      d = VecDist(p, WLink.WPNTG[k]);
    } else if (e == 'E') {
      const Vec3 a = WLink.WEDGEG[k][0], ab = VecSub(WLink.WEDGEG[k][1], a);
      const double t = std::fmin(std::fmax(VecDot(VecSub(p, a), ab) / VecDot(ab, ab), 0.0), 1.0);
      d = VecDist(p, VecAdd(a, VecScale(t, ab)));
    } else {
      d = std::fabs(VecDot(VecSub(p, WLink.WFACEG[k][0]), WLink.WNORMG[k]));
    }
    if (d < dBest) dBest = d, best = k;
  }
  return best;
}

// On a link with a next one, the tip of the straight finger beyond it: where it first touches
// the cuboid closing, the link stops, a position beyond the link (code 3). On a last link its
// own fingertip, found on the exact distance as well: the fixed cases lose a root where two lie
// close (a tip touching at its start angle and again a little further). The solids decide in
// the choice whether the finger went through the cuboid on the way.
void solve_StraightTip(Search& s) {
  const SweptSolid box{WLink.RWG,
                       WLink.EWG,
                       0.0,
                       0.0,
                       false,
                       true,
                       {0.5 * Work.aCub, 0.5 * Work.bCub, 0.5 * Work.cCub}};
  Candidate c;
  char element = 'F';
  const bool tip = s.step.tip;
  const double reach = TouchReach(tip);
  // The fingertip's check looks only for a touch met before every touch the cases found
  // closing, by more than kSameTouch (within that the case keeps it).
  double qEnd = PI;
  if (tip)
    for (int i = 0; i < s.nFound; i++) {
      const Found& f = s.found[i];
      if (f.sol == 1 && f.c.qc1 >= s.step.q0 - kOpeningTol)
        qEnd = std::fmin(qEnd, f.c.qc1 - kSameTouch);
    }
  if (qEnd <= s.step.q0) return;
  if (BallSweep(box, reach, s.step.q0, qEnd, c.qc1, c.RC1, c.NF1, c.NW1, element) != 1) return;
  c.LL1 = reach;
  c.LL2 = 0.0;
  const int k = NearestElement(element, c.RC1);
  const CaseRow& row = !tip             ? kCases[caseST]
                       : element == 'E' ? kCases[caseTE]
                       : element == 'P' ? kCases[caseTP]
                                        : kCases[caseTF];
  const int code = tip ? 1 : kCodeNextLink;
  if (!tip) trace_Candidate(row.tag, k, code, c.qc1, c.LL1, c.LL2);  // the tip's check is quiet
  if (s.nFound < kMaxFound)
    s.found[s.nFound++] = Found{&row, k, code, 'O', c, tip ? '\0' : element, tip};
}

// Does the candidate's contact point lie on the finger turned to q (its axis out to the
// contact's foot), to the contact accuracy?
bool OnFingerAt(double q, const Candidate& c) {
  const Vec3 e{std::cos(q), std::sin(q), 0.0};
  const double t = std::fmin(std::fmax(VecDot(c.RC1, e), 0.0), std::fmax(c.LL1, 0.0));
  return std::fabs(VecDist(c.RC1, VecScale(t, e)) - aFin) <= kContactAccuracy;
}

// The replacement of the best by a kept solution when the rule admits it.
void accept_Case(const Found& f, Search& s) {
  const CaseRow& row = *f.row;
  const Candidate& c = f.c;
  if (!CuboidReplaces(s.step, f.sol, c.qc1, f.inter, s.b.ContSol2, s.b.qc)) return;
  int* CP = Cont.ContPair[s.n][s.m];
  const double qOld = s.b.qc;
  CP[0] = (f.sol == 1) ? row.fin : row.finBeyond;
  CP[1] = f.wrk ? f.wrk : row.wrk;
  CP[2] = f.k;
  CP[3] = f.sol;
  s.b.ContSol2 = f.sol;
  s.b.qc = c.qc1;
  // Just below the start, where its contact point lies on the finger at the start too (a
  // vertex on the slab's face to rounding puts the root 2e-6 rad off), the touch is at the start;
  // closer than kNearAngle it is left as found.
  const double below = s.step.q0 - c.qc1;
  if (below > kNearAngle && below <= kOpeningTol && OnFingerAt(s.step.q0, c)) s.b.qc = s.step.q0;
  s.b.L1 = c.LL1;
  s.b.L2 = c.LL2;
  s.RC = c.RC1;
  s.NF = c.NF1;
  s.NW = c.NW1;
  if (trcCuboid > 0) {
    con_printf(row.replacedFmt, f.k, f.sol, qOld, c.qc1);
    pauseUntil('p');
  }
}

// Does the finger pass through the cuboid opening from q0 to q? Looked at between the two,
// every kOpeningStep: a candidate reached through the cuboid is not what opening meets first.
constexpr double kOpeningStep = 0.005;  // rad: a link 50 mm long moves 0.25 mm
bool OpensThrough(double q0, double q) {
  for (double a = q0 - kOpeningStep; a > q + kOpeningStep; a -= kOpeningStep)
    if (LinkInCuboid(a)) return true;
  return false;
}

// The choice among the kept solutions. They are taken in the order in which the joint reaches
// them, closing first; the solids are asked about a solution (LinkInCuboid) only when it could
// still win. Where the link lies in the cuboid, it went through the cuboid to reach anything
// beyond: the closing ones stop there.
void choose_Best(Search& s) {
  const double q0 = s.step.q0 - kOpeningTol;
  int order[kMaxFound];
  for (int i = 0; i < s.nFound; i++) order[i] = i;
  auto key = [&](int i) {
    const double q = s.found[i].c.qc1;
    const double k = q >= q0 ? q - q0 : PI2 + (q0 - q);  // opening ones after every closing one
    return s.found[i].check ? k + kSameTouch : k;
  };
  for (int i = 1; i < s.nFound; i++)  // a few dozen at most: insertion, stable
    for (int j = i; j > 0 && key(order[j]) < key(order[j - 1]); j--)
      std::swap(order[j], order[j - 1]);

  bool startsAsked = false;
  double qBlock = kNoAngle;
  for (int i = 0; i < s.nFound; i++) {
    Found& f = s.found[order[i]];
    const bool closing = f.c.qc1 >= q0;
    // A touch within kSameTouch of the block is met at the same angle, not through the cuboid.
    if (closing && f.c.qc1 > qBlock + kSameTouch) continue;
    // A winner of the first class that the joint reaches closing is not displaced any more.
    if (closing && s.b.ContSol2 > 0 && s.b.qc >= q0 && CuboidReaches(s.b.ContSol2, s.step.tip) &&
        f.c.qc1 > s.b.qc + kSameTouch)
      break;
    if (!closing && s.b.ContSol2 > 0 && s.b.qc >= q0) break;  // closing ones come first
    if (!closing && !startsAsked) {
      s.step.startsIn = LinkInCuboid(s.step.q0);
      startsAsked = true;
    }
    // A link starting on two elements at once sees the one as the other's interference: there
    // the solids decide.
    const bool atStart = std::fabs(f.c.qc1 - s.step.q0) <= kOpeningTol;
    if (f.inter != 'I' || atStart) f.inter = LinkInCuboid(f.c.qc1, &f.c.NW1) ? 'I' : 'O';
    // Opening counts only as far as the first touch: the link does not reach past it.
    if (f.inter != 'I' && !closing && !s.step.startsIn && OpensThrough(s.step.q0, f.c.qc1))
      f.inter = 'I';
    if (f.inter == 'I') {
      if (closing && f.c.qc1 < qBlock) qBlock = f.c.qc1;
      continue;
    }
    accept_Case(f, s);
  }
}

// ---- the elements: gate, then the link case and (for the last link) the tip case

char gate_Edge(int k) {
  return CubFlags.sgnEDGEC[k] = EdgeContability(k);
}
char gate_Vertex(int k) {
  return WLink.sgnWPNTC[k] = VertexContability(k);
}
char gate_Face(int k) {
  const Vec3* F = WLink.WFACEG[k];
  return CubFlags.sgnFACEC[k] = FaceContability(F[0], F[1], F[2], F[3], WLink.WNORMG[k]);
}

struct ElementRow {
  const char* header;  // trace line before the element kind
  int count;
  char (*gate)(int k);  // writes its flag
  const char* tries;    // the flags that try the element
  const char* gateFmt;  // trace line of the gate: k, flag
  const CaseRow* link;  // nullptr: the link body is not tried
  const CaseRow* tip;
};

const ElementRow kElements[] = {
    {"\n☆☆------------- (1) 稜との接触計算始め ----------------------☆☆", 12, gate_Edge, "y",
     "\n  稜k=%d sgnEDGEC=%c", &kCases[caseLE], &kCases[caseTE]},
    {"\n☆☆============== (3) 頂点との接触計算始め ===================☆☆", 8, gate_Vertex, "y",
     "\n  頂点k=%d sgnWPNTC=%c", &kCases[caseLP], &kCases[caseTP]},
    {"\n☆☆=============== (5) 面との接触計算始め ====================☆☆", 6, gate_Face,
     // A face that reaches the slab is tried even where its sides miss the plane of motion:
     // the fingertip bulges out of that plane by its radius.
     "yn", "\n  面k=%d sgnFACEC=%c", nullptr, &kCases[caseTF]},
};

// Every element of the cuboid against the link (and on the last link the fingertip), then
// the choice; the best into s.
void SearchCuboid(Search& s) {
  if (trcCuboid > 0)
    con_printf("\n☆=========直方体の接触 FingerCuboidContact2()始め [n,m]=[%d %d]========☆", s.n,
               s.m);
  for (const ElementRow& e : kElements) {
    if (!e.link && !s.step.tip) continue;
    if (trcCuboid > 0) con_printf("%s", e.header);
    for (int k = 0; k < e.count; k++) {
      const char gate = e.gate(k);
      if (trcCuboid > 0) con_printf(e.gateFmt, k, gate);
      if (!std::strchr(e.tries, gate)) continue;
      Candidate c;
      if (e.link) solve_Case(*e.link, k, c, s);
      if (s.step.tip) solve_Case(*e.tip, k, c, s);
    }
  }
  solve_StraightTip(s);
  choose_Best(s);
}

// Closing met nothing: what opening meets first is what the same search meets first closing
// in the mirror image of the link frame (its y axis turned round; the solids see the same
// finger). Quietly; nothing there, nothing at all.
void SearchOpening(Search& s) {
  const MirrorFrame frame = BeginMirrorFrame();
  set_CuboidG(Link.JM, Link.Efm);
  const int trace = trcCuboid;
  trcCuboid = 0;
  // Its gates and verdicts are not the step's: the step's stay.
  const CuboidSearchFlags flags = CubFlags;
  char vertexGates[8];
  std::memcpy(vertexGates, WLink.sgnWPNTC, sizeof vertexGates);
  Vec3 rc, nf, nw;
  Search m{s.n, s.m, OpeningStep(s.step), Best{}, rc, nf, nw, {}, 0};
  SearchCuboid(m);
  trcCuboid = trace;
  CubFlags = flags;
  std::memcpy(WLink.sgnWPNTC, vertexGates, sizeof vertexGates);
  EndMirrorFrame(frame);
  set_CuboidG(Link.JM, Link.Efm);
  s.b = m.b;
  if (m.b.ContSol2 == 0) return;
  s.b.qc = -m.b.qc;
  s.RC = MirrorLink(rc), s.NF = MirrorLink(nf), s.NW = MirrorLink(nw);
}

}  // namespace

int FingerCuboidContact2(int n, int m, double& qc, Vec3& RC, Vec3& NF, Vec3& NW, int& ContSol2) {
  if (const char lt = LinkOrTip(n, m)) Mode.sgnLT = lt;
  const bool tip = Mode.sgnLT != 'L';
  const double qSaved = Ang.qqf[n][m];
  const char drawSaved = Cont.sgnCONTDraw[n][m];
  // The link starts where the step found it.
  Search s{n, m, {tip, qSaved, false}, Best{}, RC, NF, NW, {}, 0};
  SearchCuboid(s);
  // A link that starts in the cuboid keeps the way in it came by (reached by opening).
  if ((s.b.ContSol2 == 0 || s.b.qc < qSaved - kOpeningTol) && !LinkInCuboid(qSaved))
    SearchOpening(s);

  const Best& b = s.b;
  if (b.ContSol2 > 0) store_Contact(n, m, RC, NF, NW);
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
