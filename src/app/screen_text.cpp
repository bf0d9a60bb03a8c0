// The texts of the screen: mode lines, hand and work names. Pure text, so that
// they live in the core and are tested without a display.
#include "app/screen_text.h"

#include "mesh/mesh.h"

namespace gs {

namespace {
// Shown in modes 'A', 'W' and 'M' while sgnInter0 is 'N'.
const char kInside[] = "J[1] is Inside Work. Set Work Again\n";
}  // namespace

// The names are string literals, so the pointer stays valid and must not be freed. The drawing
// stops at the newline.
const char* HandName(char HandType) {
  switch (HandType) {
    case '1':
      return "3-QPP Multi-Finger with Narrow Palm\n";
    case '2':
      return "3-RPP Multi-Finger with Narrow Palm\n";
    case '3':
      return "3-QPP Multi-Finger with Broad Palm\n";
    case '4':
      return "3-RPP Multi-Finger with Broad Palm\n";
  }
  return nullptr;
}

const char* WorkName(char WORK1) {
  switch (WORK1) {
    case '1':
      return "Sphere\n";
    case '2':
      return "Cylinder\n";
    case '3':
      return "Cone\n";
    case '4':
      return "Cuboid\n";
    case '5':
      // Without a mesh, '5' counts as unknown and ends in nullptr.
      if (WorkMesh) return "Mesh\n";
      break;
  }
  return nullptr;
}

// An unknown mode returns 0 and leaves out untouched, so a caller may read only the first k
// entries.
int ModeText(const ModeState& mode, const char* out[5]) {
  int k = 0;
  switch (mode.sgnCAL) {
    case 'H':
      out[k++] = "Execution Mode : H\n";
      out[k++] = "H:Select Hand\n";
      out[k++] = "Hit 1,2,3,4 : N(QPP,RPP),B(QPP,RPP)\n";
      break;
    case 'A':
      out[k++] = "Execution Mode : A\n";
      // A finished grasp gives two lines, without a prompt; an unfinished one gives three.
      if (mode.sgnCALEnd == 'Y') {
        out[k++] = "Grasp Calcul End\n";
      } else {
        out[k++] = "Grasp Calcul\n";
        // Here the warning takes the place of the prompt, while modes 'W' and 'M' add it as a
        // further line. A value other than 'N' gives the prompt.
        out[k++] = (mode.sgnInter0 != 'N') ? "Hit s to Execution\n" : kInside;
      }
      break;
    case 'I':
      out[k++] = "Execution Mode : I\n";
      out[k++] = "Image Move/Rotation Step-by\n";
      out[k++] = "Hit x,X,y,Y,z,Z;  p,P,q,Q,r,R\n";
      break;
    case 'W':
      out[k++] = "Execution Mode : W\n";
      out[k++] = "Select Work\n";
      out[k++] = WorkMesh ? "Hit 1,2,3,4,5 : Sphere,Cylinder,Cone,Cuboid,Mesh\n"
                          : "Hit 1,2,3,4 : Sphere,Cylinder,Cone,Cuboid\n";
      if (mode.sgnInter0 == 'N') out[k++] = kInside;
      break;
    case 'M':
      out[k++] = "Execution Mode : M\n";
      out[k++] = "Work Pose Change Step-by\n";
      out[k++] = "Hit x,X,y,Y,z,Z for Linear Motion\n";
      out[k++] = "Hit p,P,q,Q,r,R for Rotation\n";
      // Fills the fifth and last place of out. One more line in this mode would need a larger
      // array here and in usrdisplay.
      if (mode.sgnInter0 == 'N') out[k++] = kInside;
      break;
    case 'J':
      out[k++] = "Execution Mode : J\n";
      out[k++] = "n=2,3,1st Joint Initial Angle Change Step-by\n";
      out[k++] = "Hit 2 or 3, next p or m\n";
      break;
  }
  return k;
}

}  // namespace gs
