#include <gtest/gtest.h>

TEST(Placeholder, keyboard) { SUCCEED(); }
