// Benchmark under Wine: reads PXI remote controller descriptions whose
// component lists repeat a number ("0,0,0,0") at every level of a chain of
// internal bridges, for growing depths, and one chain as deep as a tree may
// be. Spelled out, such a tree has 16 times more nodes per level; reading it
// must grow with the file only. Prints the file size, the nodes the lists
// spell out and the time to read the file.
//
//   bench_kvx_tree [deepest=64]
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pxiHardwareDatabase/cKvxComponentNode.h"
#include "pxiHardwareDatabase/cPxi1RemoteControllerIni.h"
#include "tests/pxiHardwareDatabase/tIniText.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

double now()
{
   return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads the file `repeat` times; the best time in milliseconds, and the code.
double readMs(const std::string& path, int repeat, int32_t& code)
{
   double best = 1e30;
   for (int i = 0; i < repeat; ++i)
   {
      cPxi1RemoteControllerIni remote;
      tStatusRecord status;
      const double t0 = now();
      remote.open(path.c_str(), 0, status);
      const double t1 = now();
      code = status.code;
      if (t1 - t0 < best)
         best = t1 - t0;
   }
   return best * 1000.0;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
   FILE* f = std::fopen(path.c_str(), "wb");
   if (!f)
      return false;
   const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
   return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
   const unsigned deepest = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 64;
   char base[MAX_PATH];
   GetTempPathA(MAX_PATH, base);
   const std::string path =
      std::string(base) + "zqbench-tree" + std::to_string(GetCurrentProcessId()) + ".ini";

   std::printf("%8s %10s %14s %10s %8s\n", "levels", "bytes", "spelled out", "read ms", "code");
   for (unsigned levels = 4; levels <= deepest; levels *= 2)
   {
      const std::string text = chainText(levels, "0,0,0,0");
      if (!writeFile(path, text))
         return 1;
      int32_t code = 0;
      const double ms = readMs(path, 5, code);
      // 4 components, 16 children per bridge: 4 * (16^levels - 1) / 15 nodes.
      std::printf("%8u %10zu %13.3g %10.3f %8d\n", levels, text.size(),
                  4.0 * (std::pow(16.0, levels) - 1) / 15, ms, code);
   }
   for (unsigned levels : {cKvxComponentNode::kMaxLevels, cKvxComponentNode::kMaxLevels + 1})
   {
      const std::string text = chainText(levels, "0");
      if (!writeFile(path, text))
         return 1;
      int32_t code = 0;
      const double ms = readMs(path, 3, code);
      std::printf("%8u %10zu %14u %10.3f %8d\n", levels, text.size(), levels, ms, code);
   }
   DeleteFileA(path.c_str());
   return 0;
}
