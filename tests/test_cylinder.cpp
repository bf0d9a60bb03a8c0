#include <gtest/gtest.h>

TEST(Placeholder, cylinder) { SUCCEED(); }
