#include <gtest/gtest.h>

TEST(Placeholder, sphere) { SUCCEED(); }
