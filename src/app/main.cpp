#include "app/model_state.h"

int main() {
  gs::start_Model();
  return 0;
}
