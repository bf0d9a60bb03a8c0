#include "contact/first_touch.h"

namespace gs {

bool FirstTouchAdmit(const TouchPick& pick, int code, double q, bool exact, double q0) {
  if (code <= 0) return false;
  if (!(q > -PIH && q <= PI) || q < q0 - kOpeningTol) return false;
  if (pick.sol == 0) return true;
  if (exact) return !pick.exact || q < pick.qc;
  return !pick.exact && q < pick.qc;
}

}  // namespace gs
