/*
 * Keeps the record of the selected work object and derives its data from its dimensions and pose.
 * Sizes come first, since the default poses are worked out from the sizes then stored in Work.
 * set_Work comes last: it names the work, derives the cone's angle or the cuboid's tables, and
 * ends with the first-joint check. A new size or pose leaves those derived values as they were
 * until set_Work runs again, except that set_CuboidA alone is enough to move a cuboid.
 */
#include "work/work.h"

#include <cmath>

#include "base/console.h"
#include "geom/print.h"
#include "base/state.h"

namespace gs {

// One record per thread: sizes set on one thread are not seen on another, where the dimensions
// stay zero until set there.
thread_local GS_CONSTINIT WorkState Work;

// Vertices 0..3 go round the face at z = -c/2 and 4..7 stand above them, so the edges come as four
// lower, four upper and four uprights.
const int WEDGEV[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                           {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Row k must stay paired with WNORM[k]. The corner order does not give the outward side: face 0
// turns counterclockwise about +z, yet its normal is -z.
const int WFACEV[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                          {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

void StartWorkSize(char WORK1, double size[3]) {
  static const double kStart[5][3] = {{0.0, 0.0, 0.0},
                                      {50.0, 0.0, 0.0},
                                      {50.0, 100.0, 0.0},
                                      {50.0, 100.0, 0.0},
                                      {100.0, 75.0, 80.0}};
  // Any other character, the mesh's '5' included, takes row 0 and yields zeros.
  const int w = WORK1 >= '1' && WORK1 <= '4' ? WORK1 - '0' : 0;
  for (int k = 0; k < 3; k++) size[k] = kStart[w][k];
}

void init_WorkDims() {
  for (char w = '1'; w <= '4'; w++) {
    double size[3];
    StartWorkSize(w, size);
    set_WorkSize(w, size);
  }
}

// A cyclic swap of axes, so a proper rotation: work z goes to base +X, work x to +Y and work y to
// +Z.
Mat3 WorkAxisX() {
  return MatRows({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
}

// Reads the current sizes, so set those first; for a character outside '1'..'4' both outputs stay
// untouched.
void DefaultWorkPose(char WORK1, Vec3& rwG, Mat3& EwG) {
  switch (WORK1) {
    case '1':
      rwG = {0.0, Work.aSph, 0.0};
      EwG = MatIdentity();
      break;
    case '2':
      // The origin is the base centre, so half the height back centres the cylinder on x = 0. With
      // radius 50 and height 100 this gives (-50, 55, 0), 5 mm clear of the plane y = 0.
      rwG = {-Work.hCyl / 2.0, 10.0 / 2.0 + Work.aCyl, 0.0};
      EwG = WorkAxisX();
      break;
    case '3':
      rwG = {-Work.hCone / 3.0, Work.aCone + 20.0, 0.0};
      EwG = WorkAxisX();
      break;
    case '4':
      rwG = {0.0, Work.bCub / 2.0 + 10.0, 0.0};
      EwG = MatIdentity();
      break;
  }
}

void StartWorkPose(Vec3& rwG, Mat3& EwG) {
  // At radius 50 the axis lies at y = 65, 5 mm nearer the palm plane than the cone's default pose.
  rwG = {-Work.hCone / 3.0, 10.0 / 2.0 + Work.aCone + 10.0, 0.0};
  EwG = WorkAxisX();
}

namespace {
// The dimensions of each work in the order of its size.
int work_Dims(char WORK1, double* dims[3]) {
  // The pointers lead into the calling thread's Work; entries past the returned count stay unset
  // and must not be read.
  switch (WORK1) {
    case '1':
      dims[0] = &Work.aSph;
      return 1;
    case '2':
      dims[0] = &Work.aCyl, dims[1] = &Work.hCyl;
      return 2;
    case '3':
      dims[0] = &Work.aCone, dims[1] = &Work.hCone;
      return 2;
    case '4':
      dims[0] = &Work.aCub, dims[1] = &Work.bCub, dims[2] = &Work.cCub;
      return 3;
    default:
      return 0;
  }
}
}  // namespace

const char* WorkSizeName(char WORK1, int k) {
  static const char* const kNames[5][3] = {{"", "", ""},
                                           {"aSph", "", ""},
                                           {"aCyl", "hCyl", ""},
                                           {"aCone", "hCone", ""},
                                           {"aCub", "bCub", "cCub"}};
  const int w = WORK1 >= '1' && WORK1 <= '4' ? WORK1 - '0' : 0;
  return k >= 0 && k < 3 ? kNames[w][k] : "";
}

bool WorkShapeFits(char WORK1, const double* size, const char*& why) {
  why = "";
  // Written as a negated test so that a NaN ratio is refused too. Radius 50 needs a height of at
  // least 25.
  if (WORK1 == '2' && !(size[1] >= kCylinderHeightMin * size[0])) {
    why = "the cylinder is too flat";
    return false;
  }
  if (WORK1 == '3') {
    // Radius 50 and height 100 give about 26.6 degrees; the 45 degree limit is a height equal to
    // the radius.
    const double alpha = std::atan2(size[0], size[1]) / DEG;
    if (!(alpha >= kConeAngleMin && alpha <= kConeAngleMax)) {
      why = alpha < kConeAngleMin ? "the cone is too slender" : "the cone is too flat";
      return false;
    }
  }
  return true;
}

int WorkSizeCount(char WORK1) {
  double* d[3];
  return work_Dims(WORK1, d);
}

void WorkSizeOf(char WORK1, double size[3]) {
  double* d[3];
  const int n = work_Dims(WORK1, d);
  for (int k = 0; k < 3; k++) size[k] = k < n ? *d[k] : 0.0;
}

void set_WorkSize(char WORK1, const double* size) {
  double* d[3];
  const int n = work_Dims(WORK1, d);
  for (int k = 0; k < n; k++) *d[k] = size[k];
}

void set_CuboidA(const Vec3& rwG, const Mat3& EwG) {
  auto toA = [&](const Vec3& p) { return VecAdd(rwG, MatVec(EwG, p)); };
  MapCuboidPoints(Work.WPNT, Work.WEDGE, Work.WFACE, Work.WPNTA, Work.WEDGEA, Work.WFACEA, toA);
  // Normals are directions, so they are turned but not shifted by rwG.
  for (int k = 0; k < 6; k++) Work.WNORMA[k] = MatVec(EwG, Work.WNORM[k]);
}

namespace {
void fill_Cuboid() {
  const double a = Work.aCub, b = Work.bCub, c = Work.cCub;
  Work.nWPNT = 8;
  Work.WPNT[0] = {-a / 2, -b / 2, -c / 2};
  Work.WPNT[1] = {a / 2, -b / 2, -c / 2};
  Work.WPNT[2] = {a / 2, b / 2, -c / 2};
  Work.WPNT[3] = {-a / 2, b / 2, -c / 2};
  for (int k = 0; k < 4; k++) Work.WPNT[k + 4] = VecAdd(Work.WPNT[k], {0, 0, c});
  Work.nWEDGE = 12;
  // Plain copies of the vertices, which lets MapCuboidPoints find them bit-for-bit equal and reuse
  // the mapped vertex.
  for (int k = 0; k < 12; k++)
    for (int j = 0; j < 2; j++) Work.WEDGE[k][j] = Work.WPNT[WEDGEV[k][j]];
  Work.nWFACE = 6;
  for (int k = 0; k < 6; k++)
    for (int j = 0; j < 4; j++) Work.WFACE[k][j] = Work.WPNT[WFACEV[k][j]];
  Work.WNORM[0] = {0, 0, -1};
  Work.WNORM[1] = {0, 0, 1};
  Work.WNORM[2] = {0, -1, 0};
  Work.WNORM[3] = {1, 0, 0};
  Work.WNORM[4] = {0, 1, 0};
  Work.WNORM[5] = {-1, 0, 0};
}
}  // namespace

void set_Work(char WORK1, const Vec3& rwG, const Mat3& EwG) {
  switch (WORK1) {
    case '1':
      Work.work[0] = 'W', Work.work[1] = '1', Work.work[2] = '\0';
      if (trcWork > 0) {
        con_printf("\nW:WORK1=%c 球 : rwG[]=", WORK1);
        prtVec(rwG);
      }
      break;
    case '2':
      Work.work[0] = 'W', Work.work[1] = '2', Work.work[2] = '\0';
      if (trcWork > 0) {
        con_printf("\n円筒諸元設定 work[]=%s", Work.work);
        con_printf("\n  円筒底面中心(基点)rwG[]=");
        prtVec(rwG);
        con_printf("\n  姿勢 EwG[][]=");
        prtMat(1, EwG);
      }
      break;
    case '3':
      Work.alpha = std::atan2(Work.aCone, Work.hCone);
      Work.work[0] = 'W', Work.work[1] = '3', Work.work[2] = '\0';
      if (trcWork > 0) {
        con_printf("\nset_Work() 円錐");
        con_printf("\n  底面中心位置 rwG[] =");
        prtVec(rwG);
        con_printf("\n  円錐軸方向    mW[] =(%7.4f %7.4f %7.4f)", EwG.m[0][2], EwG.m[1][2],
                   EwG.m[2][2]);
      }
      break;
    case '4':
      Work.work[0] = 'W', Work.work[1] = '4', Work.work[2] = '\0';
      fill_Cuboid();
      // Must follow fill_Cuboid, whose work-frame tables it maps to the base frame.
      set_CuboidA(rwG, EwG);
      if (trcWork > 0) {
        con_printf("\nset_Work() 直方体の諸元設定");
        con_printf("\n  頂点の位置 (a,b,c)=(%7.4f %7.4f %7.4f)", Work.aCub, Work.bCub, Work.cCub);
        prtVec(rwG);
        for (int k = 0; k < 8; k++) {
          con_printf("\n  WPNT[%d]=", k);
          prtVec(Work.WPNT[k]);
          con_printf("  WPNTA[%d] =", k);
          prtVec(Work.WPNTA[k]);
        }
      }
      break;
    case '5':  // the mesh's tables are its own record (set_WorkMesh)
      Work.work[0] = 'W', Work.work[1] = '5', Work.work[2] = '\0';
      break;
  }
  Mode.sgnInter0 = Inter(WORK1, rwG, EwG);
  if (trcWork > 0) {
    con_printf("\n  set_Work() 第1関節ワーク実体内か sgnInter0=%c", Mode.sgnInter0);
    con_printf("\n---------------------set_Work() end ---------------------------------");
  }
}

}  // namespace gs
