#include "contact/first_touch.h"

namespace gs {

double TouchOrder(double q, double q0) {
  // Closing from q0 first, in the order met; then, only when closing meets nothing, the
  // angles reached by opening, the nearest first.
  if (q >= q0 - kOpeningTol) return q - q0;
  return PI2 + (q0 - q);
}

bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0) {
  if (code <= 0) return false;
  if (!(q > -PIH && q <= PI)) return false;
  if (pick.sol == 0) return true;
  const bool earlier = TouchOrder(q, q0) < TouchOrder(pick.qc, q0);
  if (exact) return !pick.exact || earlier;
  return !pick.exact && earlier;
}

}  // namespace gs
