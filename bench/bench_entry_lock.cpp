// Benchmark under Wine: what the exports' entry lock costs a call. The lock
// alone (a hold taken and left, uncontended; and the system's slim lock, and
// the benchmark's own loop, for comparison), beside the plug-in's cheapest
// calls through the real DLL on the one-chassis sample: the count, an integer
// and a text attribute, each answered from the cache. Then the count called
// from 1 to 16 threads at once, where the lock makes the calls wait for each
// other. Medians of the rounds are printed.
//
//   bench_entry_lock [rounds=7] [calls=1000000]
//
// Run it with bench/run.sh (the shipped, stripped binaries); it writes the two
// registry values of the description folders and restores them at the end.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/tRegistryValue.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/robustness/tThreads.h"
#include "zqapal/runtime/tEntryLock.h"
#include "zqkvxpxi.h"

namespace {

using zqbench::median;
using zqbench::now;

// Nanoseconds per call of `call`, `calls` times in a row, median of `rounds`.
double perCall(int rounds, long calls, const std::function<void()>& call)
{
   std::vector<double> times;
   for (int r = 0; r < rounds; ++r)
   {
      const double start = now();
      for (long i = 0; i < calls; ++i)
         call();
      times.push_back((now() - start) * 1e9 / static_cast<double>(calls));
   }
   return median(times);
}

}  // namespace

int main(int argc, char** argv)
{
   const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
   const long calls = argc > 2 ? std::atol(argv[2]) : 1000000;
   if (rounds < 1 || calls < 1)
   {
      std::fprintf(stderr, "usage: bench_entry_lock [rounds=7] [calls=1000000]\n");
      return 2;
   }

   zqbench::tRegistryValue rmPath(nZqKvxManagerPxiPlugin_15_0::kResourceManagerKey,
                                  nZqKvxManagerPxiPlugin_15_0::kResourceManagerValue);
   zqbench::tRegistryValue chassisPath(nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionKey,
                                       nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionValue);
   const std::string root = zqtest::tempFolder() + "zqbenchlock-" + std::to_string(GetCurrentProcessId());
   zqtest::useSample("one-chassis", root);
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);

   int status = 0;
   {
      zqtest::tPluginHost host(zqtest::programFolder() + "zqkvxpxi.dll");
      uint32_t count = 0;
      if (!host.loaded() || host.initialize() != 0 || host.getDeviceCount(&count) != 0 || count == 0)
      {
         std::fprintf(stderr, "bench_entry_lock: the plug-in does not initialize on the one-chassis sample\n");
         status = 1;
      }
      else
      {
         std::printf("%d rounds of %ld calls, medians in ns per call\n\n", rounds, calls);
         const double lock = perCall(rounds, calls, [] { const nZQAPAL000::tEntryLock::tHold hold; });
         // The system's slim lock without the hold's number and holder.
         SRWLOCK bare = SRWLOCK_INIT;
         const double slim = perCall(rounds, calls, [&] {
            AcquireSRWLockExclusive(&bare);
            ReleaseSRWLockExclusive(&bare);
         });
         const double empty = perCall(rounds, calls, [] {});
         int32_t value = 0;
         char text[KVXPLUGIN_STRING_BUFFER_SIZE];
         const double countCall = perCall(rounds, calls, [&] { host.getDeviceCount(&count); });
         const double intCall = perCall(rounds, calls, [&] { host.getI32(0, kKvxManAttrDeviceType, &value); });
         const double textCall = perCall(rounds, calls, [&] { host.getUTF8(0, kKvxManAttrModel, text); });
         std::printf("%-44s %8.1f\n", "an empty call of the benchmark's loop", empty);
         std::printf("%-44s %8.1f\n", "slim lock taken and left", slim);
         std::printf("%-44s %8.1f\n", "entry lock taken and left (alone)", lock);
         std::printf("%-44s %8.1f  (lock %4.1f%%)\n", "kvxPlugin_getDeviceCount", countCall, 100 * lock / countCall);
         std::printf("%-44s %8.1f  (lock %4.1f%%)\n", "kvxPlugin_getDeviceAttributeI32 (type)", intCall,
                     100 * lock / intCall);
         std::printf("%-44s %8.1f  (lock %4.1f%%)\n", "kvxPlugin_getDeviceAttributeUTF8 (model)", textCall,
                     100 * lock / textCall);

         std::printf("\nkvxPlugin_getDeviceCount from threads at once (%ld calls in all), wall time per call:\n",
                     calls);
         for (int threads : {1, 2, 4, 8, 16})
         {
            std::vector<double> times;
            for (int r = 0; r < rounds; ++r)
            {
               const long each = calls / threads;
               const double start = now();
               zqtest::onThreads(threads, [&](int) {
                  uint32_t mine = 0;
                  for (long i = 0; i < each; ++i)
                     host.getDeviceCount(&mine);
               });
               times.push_back((now() - start) * 1e9 / static_cast<double>(each * threads));
            }
            std::printf("  %2d thread%s %8.1f\n", threads, threads == 1 ? " " : "s", median(times));
         }
         host.finalize();
      }
   }
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
   zqtest::removeTree(root);
   return status;
}
