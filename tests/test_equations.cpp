#include <gtest/gtest.h>

TEST(Placeholder, equations) { SUCCEED(); }
