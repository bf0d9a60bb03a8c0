// Point sets in 6-D whose hull is plain geometry, for the hull tests.
#pragma once

#include <random>
#include <vector>

namespace gstest {

// The twelve points +-e_i of 6-D, moved by shift along the first axis.
inline std::vector<double> CrossPolytope(double shift) {
  std::vector<double> w;
  for (int i = 0; i < 6; i++)
    for (double s : {1.0, -1.0}) {
      double row[6] = {0, 0, 0, 0, 0, 0};
      row[i] = s;
      row[0] += shift;
      w.insert(w.end(), row, row + 6);
    }
  return w;
}

// The points {-1, 0, 1}^6 less shift along the first axis: a cube whose nearest facet
// is at 1 - shift, with most points on its facets and ridges.
inline std::vector<double> Lattice(double shift) {
  std::vector<double> w;
  for (int code = 0; code < 729; code++)
    for (int k = 0, c = code; k < 6; k++, c /= 3) w.push_back(c % 3 - 1.0 - (k == 0 ? shift : 0));
  return w;
}

// The same with every coordinate moved by up to amp, drawn from the seed.
inline std::vector<double> JitteredLattice(double amp, unsigned seed) {
  std::vector<double> w = Lattice(0.0);
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-amp, amp);
  for (double& x : w) x += u(g);
  return w;
}

// Every point twice.
inline std::vector<double> Twice(std::vector<double> w) {
  w.insert(w.end(), w.begin(), w.end());
  return w;
}

}  // namespace gstest
