// A sweep row (or a plan row) against the batch tool's document of the same scene.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace gstest {

// A text that reads back as the same double.
inline std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Every number of a row, step by step, as the batch tool's document has them.
inline void ExpectRowEqualsBatch(const nlohmann::json& row, const nlohmann::json& doc,
                                 const std::string& name) {
  EXPECT_EQ(doc["HandType"], std::to_string(row["hand"].get<int>())) << name;
  EXPECT_EQ(row["allowed"].get<bool>(), doc["sgnInter0"] == "Y") << name;
  EXPECT_EQ(row["contacts"], doc["cntCONTACT"]) << name;
  const nlohmann::json& steps = doc["steps"];
  ASSERT_EQ(row["sol"].size(), steps.size()) << name;
  for (size_t k = 0; k < steps.size(); k++) {
    const nlohmann::json& s = steps[k];
    const std::string at = name + " step " + std::to_string(k + 1);
    EXPECT_EQ(row["sol"][k], s["sol"]) << at;
    const int n = s["n"], m = s["m"];
    EXPECT_EQ(row["q"][k].get<double>(), doc["qqf"][n][m].get<double>()) << at;
    EXPECT_EQ(row["drawn"][k].get<bool>(), s["sgnCONTDraw"] == "y") << at;
    if (s["sol"] != 0) {
      for (int i = 0; i < 3; i++) {
        EXPECT_EQ(row["point"][k][i].get<double>(), s["CPNTA"][i].get<double>()) << at;
        EXPECT_EQ(row["normal"][k][i].get<double>(), s["NWA"][i].get<double>()) << at;
      }
    } else {
      EXPECT_TRUE(row["point"][k].is_null()) << at;
    }
    EXPECT_EQ(row["pair"][k], s["ContPair"]) << at;
    EXPECT_EQ(row["shape"][k], s["CShape"]) << at;
  }
  if (row.contains("force_closure")) {
    const nlohmann::json& q = doc["quality"];
    EXPECT_EQ(row["force_closure"], q["force_closure"]) << name;
    EXPECT_EQ(row["epsilon"].get<double>(), q["epsilon"].get<double>()) << name;
    EXPECT_EQ(row["reason"], q["reason"]) << name;
    if (row.contains("volume")) {
      const double v = q["volume"].is_null() ? 0.0 : q["volume"].get<double>();
      EXPECT_EQ(row["volume"].get<double>(), v) << name;
    }
  }
}

}  // namespace gstest
