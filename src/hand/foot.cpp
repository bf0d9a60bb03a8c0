/*
 * Finds a length's class by scanning rising bounds; a length equal to a bound still belongs to it.
 */
#include "hand/foot.h"

namespace gs {

int FootClass(double L, const FootBounds& b) {
  for (int k = 0; k < b.count; k++)
    if (L <= b.upper[k]) return k + 1;
  return b.count + 1;
}

}  // namespace gs
