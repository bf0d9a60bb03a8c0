/*
 * Gives the shared model records their start values and takes a grasp back to its beginning.
 * start_Model sets up the view, hand and work first, then the progress and contact records, and
 * prints the help last. reset_Grasp touches only progress, displayed angles and contact results,
 * so the keyboard can call it after each change of hand, work or pose.
 */
#include "app/model_state.h"

#include "base/console.h"

namespace gs {

void print_Banner() {
  con_printf("\nmain0------------------------main() 始め------------------------------------");
}

void print_Help() {
  static const char* const lines[] = {
      "\n//--------------- キーによる操作(1) 設定 ------------------------------//",
      "\n'H'：３指ハンドの選定",
      "\n'J'：第2,3指第1関節角変更→第2,3指の開閉",
      "\n'W'：ワークの選定",
      "\n'M'：ワークの位置姿勢置変更",
      "\n     (X,x),(Y,y),(Z,z)キーで±X,±Y,±Z方向へ移動させる．",
      "\n     (p,P),(q,Q),(r,R)キーで(X,Y,Z)回りに回転させる．",
      "\n//--------------- キーによる操作(2) 計算 ------------------------------//",
      "\n'A'：把握の計算と結果の描画",
      "\n     's'キーで[n,m]指リンク接触計算を順に行う",
      "\n//--------------- キーによる操作(3) 画面の移動 ------------------------//",
      "\n(X,x),(Y,y,(Z,z)：±[X,Y,Z]方向に座標系移動",
      "\n(P,p),(Q,q),(R,r)：[X,Y,Z]各軸回り座標系±回転",
      "\n'0'：初期状態にリセット",
      "\n ESCキー：終了",
  };
  for (const char* s : lines) con_printf("%s", s);
  con_printf("%s", "\n-----------------ハンドタイプ----------------------------------");
  // Reads the type digit that start_Model stores, so it must be set before this call; another
  // character prints no type line.
  switch (Sel.HAND[1]) {
    case '1':
      con_printf("%s", "\n  F1:掌なし　親指:2関節 QQ, 人差し指:3関節 PQQ, 中指:3関節 PQQ");
      break;
    case '2':
      con_printf("%s", "\n  F2:掌なし  親指:2関節 QQ, 人差し指:3関節 RQQ, 中指:3関節 RQQ");
      break;
    case '3':
      con_printf("%s", "\n  F3:掌あり　親指:2関節 QQ, 人差し指:3関節 PQQ, 中指:3関節 PQQ");
      break;
    case '4':
      con_printf("%s", "\n  F4:掌あり  親指:2関節 QQ, 人差し指:3関節 RQQ, 中指:3関節 RQQ");
      break;
  }
  con_printf("%s", "\n----------------------------------------------------------------\n");
}

void start_Model() {
  print_Banner();
  init_TraceSwitches();
  sgnTrace = 1;

  // Zeroes every field first; tX keeps that zero.
  View = ViewState{};
  View.p = 4.0;
  View.q = -18.0;
  View.r = 5.0;
  View.tY = 0.0;
  View.tZ = -0.5;

  Sel.HAND[0] = 'F';
  Sel.HandType = '3';
  Sel.HAND[1] = Sel.HandType;
  Sel.HAND[2] = '\0';

  Ang = JointAngles{};
  // Two joints for the thumb and three for each other finger; slot 0 is not used.
  Hand.NJ[1] = 2;
  Hand.NJ[2] = 3;
  Hand.NJ[3] = 3;
  set_Hand(Sel.HandType);

  init_WorkDims();
  Work.WORK1 = '3';
  // The first pose comes from StartWorkPose, while choosing a work in mode 'W' uses
  // DefaultWorkPose.
  StartWorkPose(Work.rwG, Work.EwG);
  set_Work(Work.WORK1, Work.rwG, Work.EwG);

  for (int n = 1; n <= 3; n++)
    for (int m = 0; m <= 3; m++) Ang.qq0[n][m] = 0.0;

  // Clears the whole record, including the sgnInter0 that set_Work has just had written, so the
  // fields below must be set after it.
  Mode = ModeState{};
  Mode.sgnCAL = 'A';
  Mode.mFIN = 0;
  Mode.nFIN = 0;
  Mode.sgnLT = '\0';
  Mode.nFinJ = 0;

  // Must follow the zeroing of qq0, which it copies.
  for (int n = 0; n <= 3; n++)
    for (int m = 0; m <= 3; m++) Ang.qqf[n][m] = Ang.qq0[n][m];

  Link.JM = Vec3{};
  Link.Efm = MatIdentity();
  Link.IEfm = MatIdentity();

  // The start pose counts as free to compute; later calls of set_Work decide this anew.
  Mode.sgnInter0 = 'Y';
  Mode.cntCONTACT = 0;
  Mode.sgnCALEnd = 'N';

  Cont = ContactRecord{};
  for (int n = 0; n <= 3; n++)
    for (int m = 0; m <= 3; m++) {
      // Slot 0 is filled as well, so each of the 16 entries holds a letter and not a null
      // character.
      Cont.sgnCONTDraw[n][m] = 'n';
      Cont.sgnInWork0[n][m] = 'n';
      Cont.CShape[n][m] = 'N';
      // No element pair yet: printable in traces and result blocks.
      Cont.ContPair[n][m][0] = 'N';
      Cont.ContPair[n][m][1] = 'N';
    }

  print_Help();
}

void reset_Grasp() {
  Mode.mFIN = 0;
  Mode.nFIN = 0;
  Mode.sgnCALEnd = 'N';
  // With the count at 0, usrdisplay draws no contacts.
  Mode.cntCONTACT = 0;
  for (int n = 0; n <= 3; n++) {
    for (int m = 0; m <= 3; m++) {
      // Takes qq0 as it is now, so a caller must change the initial angles before the reset.
      Ang.qqf[n][m] = Ang.qq0[n][m];
      Cont.CPNTA[n][m] = Vec3{};
      Cont.NWA[n][m] = Vec3{};
      Cont.sgnCONTDraw[n][m] = 'n';
      Cont.sgnInWork0[n][m] = 'n';
    }
  }
}

}  // namespace gs
