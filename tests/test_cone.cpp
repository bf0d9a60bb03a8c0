#include <gtest/gtest.h>

TEST(Placeholder, cone) { SUCCEED(); }
