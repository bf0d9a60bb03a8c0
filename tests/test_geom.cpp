#include <gtest/gtest.h>
#include "geom/geom.h"
TEST(Geom, Placeholder) { EXPECT_EQ(gs::VecNorm({3, 0, 4}), 5.0); }
