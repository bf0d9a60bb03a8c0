#include <gtest/gtest.h>

TEST(Placeholder, circle) { SUCCEED(); }
