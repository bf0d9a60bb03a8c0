#include <gtest/gtest.h>

TEST(Placeholder, cuboid) { SUCCEED(); }
