// Work model: default poses, the cuboid tables in the work and base frames, the
// first-joint inside-work check and the work set-up trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/console.h"
#include "base/state.h"
#include "fixture.h"
#include "geom/geom.h"
#include "work/work.h"

using namespace gs;
using gstest::ExpectMat;
using gstest::ExpectVec;
using gstest::Model;

TEST_F(Model, DefaultPosesOfTheWorks) {
  struct Case {
    const char* name;
    char w;
    Vec3 rwG;
    bool axisX;
  } cases[] = {{"sphere", '1', {0, 50, 0}, false},
               {"cylinder", '2', {-50, 55, 0}, true},
               {"cone", '3', {-100.0 / 3.0, 70, 0}, true},
               {"cuboid", '4', {0, 47.5, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 r;
    Mat3 E;
    DefaultWorkPose(c.w, r, E);
    ExpectVec(r, c.rwG, gstest::kExact);
    ExpectMat(E, c.axisX ? WorkAxisX() : MatIdentity(), 0.0);
  }
}

TEST_F(Model, CuboidTablesInBothFrames) {
  Work.alpha = 0.25;
  Work.WORK1 = '4';
  DefaultWorkPose('4', Work.rwG, Work.EwG);
  set_Work('4', Work.rwG, Work.EwG);
  EXPECT_STREQ(Work.work, "W4");
  EXPECT_EQ(Work.alpha, 0.25);  // only the cone sets it
  EXPECT_EQ(Work.nWPNT, 8);
  EXPECT_EQ(Work.nWEDGE, 12);
  EXPECT_EQ(Work.nWFACE, 6);
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(std::fabs(Work.WPNTA[k].x), 50.0);
    EXPECT_EQ(std::fabs(Work.WPNTA[k].y - 47.5), 37.5);
    EXPECT_EQ(std::fabs(Work.WPNTA[k].z), 40.0);
  }
  ExpectVec(Work.WPNT[6], {50, 37.5, 40}, 0.0);
  for (int k = 0; k < 12; k++) {
    // Every edge runs along one axis, with the length of that side.
    Vec3 d = VecSub(Work.WEDGE[k][1], Work.WEDGE[k][0]);
    int nonzero = (d.x != 0) + (d.y != 0) + (d.z != 0);
    EXPECT_EQ(nonzero, 1) << "edge " << k;
  }
  for (int k = 0; k < 6; k++) {
    ExpectVec(Work.WNORMA[k], Work.WNORM[k], 0.0);
    // Face corners lie in the face plane, on the side of the normal.
    for (int j = 0; j < 4; j++) {
      double h = VecDot(Work.WFACE[k][j], Work.WNORM[k]);
      double half = std::fabs(Work.WNORM[k].x) * 50 + std::fabs(Work.WNORM[k].y) * 37.5 +
                    std::fabs(Work.WNORM[k].z) * 40;
      EXPECT_DOUBLE_EQ(h, half) << "face " << k << " corner " << j;
    }
  }
  // Turned cuboid: the base-frame tables follow, the work tables stay.
  Mat3 E = MatMul(Rz(0.4), Rx(-0.7));
  set_Work('4', {3, 60, -2}, E);
  for (int k = 0; k < 8; k++)
    ExpectVec(Work.WPNTA[k], VecAdd({3, 60, -2}, MatVec(E, Work.WPNT[k])), gstest::kExact);
  ExpectVec(Work.WNORMA[3], MatCol(E, 0), gstest::kBitTol);
  ExpectVec(Work.WNORM[3], {1, 0, 0}, 0.0);
  // Another work leaves the cuboid tables alone.
  Vec3 kept = Work.WPNTA[5];
  set_Work('1', {0, 50, 0}, MatIdentity());
  ExpectVec(Work.WPNTA[5], kept, 0.0);
}

TEST_F(Model, InsideWorkCheck) {
  struct Case {
    const char* name;
    char w;
    Vec3 rwG;
    Mat3 EwG;
    char expect;
  } cases[] = {
      // Test points of the broad palm: (0,5,-30), (25,5,25), (-25,5,25).
      {"sphere on the thumb point", '1', {0, 5, -30}, MatIdentity(), 'N'},
      {"sphere grazing the thumb point", '1', {0, 55, -30}, MatIdentity(), 'Y'},
      {"default sphere", '1', {0, 50, 0}, MatIdentity(), 'Y'},  // 54 mm from the thumb point
      {"cylinder around finger 2", '2', {25, 5, 0}, MatIdentity(), 'N'},
      {"cylinder base plane through the points", '2', {25, 5, 25}, MatIdentity(), 'Y'},
      {"cone tip region", '3', {25, 5, 0}, MatIdentity(), 'N'},
      {"cone far away", '3', {25, 200, 0}, MatIdentity(), 'Y'},
      {"cuboid around thumb", '4', {0, 0, -30}, MatIdentity(), 'N'},
      {"cuboid face on the point", '4', {0, 5 + 37.5, -30}, MatIdentity(), 'Y'},
  };
  for (const Case& c : cases) {
    Work.alpha = std::atan2(50.0, 100.0);
    EXPECT_EQ(Inter(c.w, c.rwG, c.EwG), c.expect) << c.name;
    EXPECT_EQ(Mode.sgnInter0, c.expect) << c.name;
  }
}

TEST_F(Model, WorkSetUpTrace) {
  gstest::ConsoleCapture cap;
  trcWork = 1;
  set_Work('3', {-50, 70, 0}, WorkAxisX());
  trcWork = 0;
  EXPECT_EQ(cap.text(),
            "\nset_Work() 円錐"
            "\n  底面中心位置 rwG[] =( -50.0000 70.0000  0.0000)"
            "\n  円錐軸方向    mW[] =( 1.0000  0.0000  0.0000)"
            "\nInter() sgnI=Y intJ=0"
            "\n  set_Work() 第1関節ワーク実体内か sgnInter0=Y"
            "\n---------------------set_Work() end ---------------------------------");
}

TEST_F(Model, InsideWorkNamesTheLowestFinger) {
  gstest::ConsoleCapture cap;
  trcWork = 1;
  // A big enough sphere between fingers 2 and 3 contains both test points.
  Inter('1', {0, 5, 25}, MatIdentity());
  trcWork = 0;
  EXPECT_NE(cap.text().find("\nInter() sgnI=N intJ=2"), std::string::npos) << cap.text();
}
