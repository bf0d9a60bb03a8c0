#include <gtest/gtest.h>

TEST(Placeholder, batch) { SUCCEED(); }
