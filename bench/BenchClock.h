// Time for the benchmark programs: seconds of the steady clock, and the median
// of a round's figures.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

namespace zqbench {

inline double now()
{
   return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v)
{
   std::sort(v.begin(), v.end());
   const size_t n = v.size();
   return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace zqbench
