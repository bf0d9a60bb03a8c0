// The test programs' main: the console is discarded unless a test captures it.
#include <gtest/gtest.h>

#include "base/console.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gs::set_ConsoleStream(nullptr);  // tests capture the console where they look at it
  return RUN_ALL_TESTS();
}
