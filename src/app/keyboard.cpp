/*
 * Turns each key into a change of mode or a change of the model, then redraws. Mode keys are
 * sorted out first, and other keys go to the handler for Mode.sgnCAL. The handlers edit the shared
 * Sel, Work, Ang and View records. A change of hand, work, pose or joint angle ends in
 * reset_Grasp, so that no contacts computed for the earlier setup stay on show; a change of view
 * leaves the grasp alone.
 */
#include "app/keyboard.h"

#include "base/console.h"
#include "geom/print.h"
#include "base/hooks.h"
#include "app/model_state.h"
#include "mesh/mesh.h"

namespace gs {

namespace {
constexpr double kWorkStep = 1.0;             // mm
constexpr double kWorkTurn = 0.031415926536;  // rad, PI/100
constexpr double kJointStep = 0.01;           // rad
constexpr double kViewTurn = 1.0;             // degrees
constexpr double kViewStep = 0.1;

void key_Hand(unsigned char key) {
  if (key >= '1' && key <= '4') Sel.HandType = static_cast<char>(key);
  // Runs for other keys too, with the type unchanged. It must come before reset_Grasp, which
  // copies the qq0 that set_Hand has zeroed into qqf.
  set_Hand(Sel.HandType);
  reset_Grasp();
}

void key_Work(unsigned char key) {
  if (key >= '1' && key <= '4') {
    Work.WORK1 = static_cast<char>(key);
    // Keep work[1] and WORK1 equal: the drawing takes the shape from work, set_Work from WORK1.
    Work.work[1] = static_cast<char>(key);
    // Choosing a shape, even the current one, replaces any pose reached in mode 'M'.
    DefaultWorkPose(Work.WORK1, Work.rwG, Work.EwG);
  } else if (key == '5' && WorkMesh) {  // only where a mesh was given
    Work.WORK1 = '5';
    Work.work[1] = '5';
    MeshDefaultPose(*WorkMesh, Work.rwG, Work.EwG);
  }
  set_Work(Work.WORK1, Work.rwG, Work.EwG);
  reset_Grasp();
}

void key_Pose(unsigned char key) {
  if (trcKey > 0) {
    con_printf("\n★key=%c ワークの位置姿勢変更", key);
    prtVec(Work.rwG);
  }
  switch (key) {
    case 'x': Work.rwG.x -= kWorkStep; break;
    case 'X': Work.rwG.x += kWorkStep; break;
    case 'y': Work.rwG.y -= kWorkStep; break;
    case 'Y': Work.rwG.y += kWorkStep; break;
    case 'z': Work.rwG.z -= kWorkStep; break;
    case 'Z': Work.rwG.z += kWorkStep; break;
    // The step is multiplied on the right of the turns so far, so the order of keys matters: 'p'
    // then 'q' differs from 'q' then 'p'. Fifty presses of one key make a quarter turn.
    case 'p': Work.EwG = MatMul(Work.EwG, Rx(-kWorkTurn)); break;
    case 'P': Work.EwG = MatMul(Work.EwG, Rx(kWorkTurn)); break;
    case 'q': Work.EwG = MatMul(Work.EwG, Ry(-kWorkTurn)); break;
    case 'Q': Work.EwG = MatMul(Work.EwG, Ry(kWorkTurn)); break;
    case 'r': Work.EwG = MatMul(Work.EwG, Rz(-kWorkTurn)); break;
    case 'R': Work.EwG = MatMul(Work.EwG, Rz(kWorkTurn)); break;
    default: break;
  }
  if (trcKey > 0) {
    con_printf("\n→rwG[]=");
    prtVec(Work.rwG);
    con_printf("\n→EwG[]=");
    prtMat(1, Work.EwG);
  }
  // Hands on the edited pose, and has the check behind sgnInter0 made again for it.
  set_Work(Work.WORK1, Work.rwG, Work.EwG);
  if (Work.WORK1 == '4') set_CuboidA(Work.rwG, Work.EwG);
  reset_Grasp();
}

void key_Joint(unsigned char key) {
  // Counts angle steps for the trace line only.
  static thread_local int cntsetq = 0;
  if (key == '2' || key == '3') {
    Mode.nFinJ = key - '0';
    // Choosing a finger changes no angle, so the grasp results may stay.
    return;
  }
  if (key == 'p' || key == 'm') {
    const int n = Mode.nFinJ;
    // nFinJ is 0 until '2' or '3' is typed; until then 'p' and 'm' do nothing.
    if (n != 2 && n != 3) return;
    if (trcKey > 0) con_printf("\n★key()1: setInitialq");
    // Steps add up: three presses of 'p' from 0 give 0.03 rad. The change goes into qq0, so it
    // outlasts reset_Grasp.
    Ang.qq0[n][1] += (key == 'p') ? kJointStep : -kJointStep;
    Ang.qqf[n][1] = Ang.qq0[n][1];
    cntsetq++;
    if (trcKey > 0)
      con_printf("\n★3:cntsetq=%d key=%c n=%d qq0[%d][1]=%6.3f", cntsetq, key, n, n,
                 Ang.qq0[n][1]);
    reset_Grasp();
    return;
  }
  reset_Grasp();
}

void key_View(unsigned char key) {
  bool turned = true;
  switch (key) {
    // ESC. With an exit hook set, gs_exit may return, and keyboard then still redraws.
    case 27: gs_exit(0); return;
    case 'P': View.p += kViewTurn; break;
    case 'p': View.p -= kViewTurn; break;
    case 'Q': View.q += kViewTurn; break;
    case 'q': View.q -= kViewTurn; break;
    case 'R': View.r += kViewTurn; break;
    case 'r': View.r -= kViewTurn; break;
    default:
      // Shifts share this branch with unknown keys; clearing the flag keeps the trace below to
      // turns.
      turned = false;
      switch (key) {
        case 'X': View.tX += kViewStep; break;
        case 'x': View.tX -= kViewStep; break;
        case 'Y': View.tY += kViewStep; break;
        case 'y': View.tY -= kViewStep; break;
        case 'Z': View.tZ += kViewStep; break;
        case 'z': View.tZ -= kViewStep; break;
        default: break;
      }
  }
  if (turned && trcKey > 0)
    con_printf("\n★画像視線変化(p,q,r) qqf[1][]=(%6.3f %6.3f)", Ang.qqf[1][1], Ang.qqf[1][2]);
}
}  // namespace

void keyboard(unsigned char key, int x, int y) {
  (void)x;
  (void)y;
  if (trcKey > 0)
    con_printf("\n\n★★--------keyboard()始め key=%c sgnCAL=%c-------------------------★★", key,
               Mode.sgnCAL);

  switch (key) {
    // These capitals are taken in every mode, so a handler can't use them as commands. Changing
    // mode clears no grasp results.
    case 'I':
    case 'H':
    case 'W':
    case 'M':
    case 'J':
      Mode.sgnCAL = static_cast<char>(key);
      break;
    case 'A':
      Mode.sgnCAL = 'A';
      // Only the end flag is set back; nFIN and mFIN keep their place.
      Mode.sgnCALEnd = 'N';
      break;
    default:
      switch (Mode.sgnCAL) {
        case 'H': key_Hand(key); break;
        case 'W': key_Work(key); break;
        case 'M': key_Pose(key); break;
        case 'J': key_Joint(key); break;
        case 'A': step_Grasp(key); break;
        case 'I': key_View(key); break;
        default: break;
      }
  }

  if (trcKey > 0) {
    con_printf("\n★sgnCAL=%c key=%c sgnCALEnd=%c usrdisplay()", Mode.sgnCAL, key,
               Mode.sgnCALEnd);
    con_printf("\n★★---------------   keyboard() end    ------------------------★★\n");
  }
  redraw();
}

}  // namespace gs
