// Random grasps of each work through the planner, for the quality tests and benchmarks:
// the work near its default pose at a random attitude, then the six steps of a grasp.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "app/model_state.h"
#include "base/console.h"
#include "base/hooks.h"
#include "grasp/records.h"
#include "plan/stepping.h"
#include "quality/quality.h"
#include "work/work.h"

namespace gstest {

// The contacts of one finished grasp, as the quality routines read them.
struct SampledGrasp {
  char work = '1';
  int nc = 0;
  gs::Vec3 P[9], N[9];  // contact points and push directions
  gs::Vec3 point;       // torque reference point
  double length = 0.0;  // torque length
};

// A rotation by up to maxTurn (rad) about a random axis.
inline gs::Mat3 RandomTurn(std::mt19937& g, double maxTurn) {
  std::normal_distribution<double> n(0, 1);
  std::uniform_real_distribution<double> turn(0.0, maxTurn);
  double x = n(g), y = n(g), z = n(g);
  const double a = turn(g) / 2, s = std::sin(a) / std::sqrt(x * x + y * y + z * z);
  double w = std::cos(a);
  x *= s, y *= s, z *= s;
  return gs::MatRows({1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                     {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                     {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)});
}

// The grasp the contact record holds now, as GraspQualityOf reads it.
inline SampledGrasp HeldGrasp() {
  SampledGrasp s;
  s.work = gs::Work.WORK1;
  for (int n = 1; n <= 3; n++)
    for (int m = 1; m <= 3; m++)
      if (gs::Cont.sgnCONTDraw[n][m] == 'y') {
        s.P[s.nc] = gs::Cont.CPNTA[n][m];
        s.N[s.nc] = gs::VecNeg(gs::Cont.NWA[n][m]);
        s.nc++;
      }
  gs::QualityFrame(s.point, s.length);
  return s;
}

constexpr double kMaxShift = 12.0;  // mm along each axis from the default pose
constexpr double kMaxTurn = 0.8;    // rad from the default attitude

// count grasps of the work with at least two contacts, drawn from the seed. Leaves the
// model at the last grasp; the console is silenced.
inline std::vector<SampledGrasp> RandomGrasps(char work, int count, unsigned seed) {
  gs::set_ConsoleStream(nullptr);
  gs::set_RedrawHook(nullptr);
  gs::set_StepHook(nullptr);
  gs::start_Model();
  gs::sgnTrace = 0;  // the cone's console pause would wait for a key in a terminal
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> shift(-kMaxShift, kMaxShift);
  std::vector<SampledGrasp> out;
  for (int tries = 0; static_cast<int>(out.size()) < count && tries < 50 * count; tries++) {
    gs::Vec3 rwG;
    gs::Mat3 EwG;
    gs::DefaultWorkPose(work, rwG, EwG);
    rwG = gs::VecAdd(rwG, {shift(g), shift(g), shift(g)});
    EwG = gs::MatMul(RandomTurn(g, kMaxTurn), EwG);
    gs::Work.WORK1 = work;
    gs::Work.rwG = rwG;
    gs::Work.EwG = EwG;
    gs::set_Work(work, rwG, EwG);
    gs::reset_Grasp();
    if (gs::Mode.sgnInter0 == 'N') continue;  // a first joint inside the work
    gs::Mode.sgnCAL = 'A';
    for (int i = 0; i < 6; i++) gs::step_Grasp('s');
    SampledGrasp s = HeldGrasp();
    if (s.nc >= 2) out.push_back(s);
  }
  return out;
}

inline gs::GraspQuality Evaluate(const SampledGrasp& s, const gs::QualityOptions& o) {
  return gs::ContactQuality(s.nc, s.P, s.N, s.point, s.length, o);
}

}  // namespace gstest
