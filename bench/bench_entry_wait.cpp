// Benchmark under Wine: how long a cheap call waits while other threads keep
// the plug-in busy. One thread calls kvxPlugin_getDeviceCount back to back (a
// host's UI thread reading cached values) while 1 to 16 other threads loop
// kvxPlugin_initialize with a cache present (it loads and unloads the finder
// and the PCI bridge driver, about a millisecond) or the slot text of the
// chassis module (it loads and unloads the query library, about half of one).
// Each count call is timed from before the call to its return, which is its
// wait for the entry lock plus its own microseconds; printed are the median,
// the 99.9th percentile and the longest, in ms, and the busy calls made.
//
//   bench_entry_wait [seconds=2]
//
// Run it with bench/run.sh (the shipped, stripped binaries); it writes the two
// registry values of the description folders and restores them at the end.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/tRegistryValue.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/robustness/tThreads.h"
#include "zqkvxpxi.h"

namespace {

using zqbench::now;

struct tWaits
{
   double median = 0, p999 = 0, longest = 0;
   size_t calls = 0;
   long busyCalls = 0;
   bool wrong = false;
};

double percentile(const std::vector<double>& sorted, double p)
{
   if (sorted.empty())
      return 0;
   const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
   return sorted[i];
}

// `busy` threads loop `busyCall` while this thread times count calls for
// `seconds`.
template <class tBusy>
tWaits measure(zqtest::tPluginHost& host, int busy, double seconds, tBusy busyCall)
{
   tWaits w;
   std::atomic<bool> stop{false};
   std::atomic<int> running{0};
   std::atomic<long> busyCalls{0};
   std::atomic<bool> wrong{false};
   std::vector<double> waits;
   waits.reserve(4000000);
   zqtest::onThreads(busy + 1, [&](int index) {
      if (index > 0)
      {
         ++running;
         long mine = 0;
         while (!stop.load(std::memory_order_relaxed))
         {
            if (busyCall() != 0)
               wrong = true;
            ++mine;
         }
         busyCalls += mine;
         return;
      }
      while (running.load() < busy)
         Sleep(0);
      Sleep(20);  // every busy thread inside its loop
      const double end = now() + seconds;
      uint32_t count = 0;
      for (double t = now(); t < end && waits.size() < waits.capacity();)
      {
         if (host.getDeviceCount(&count) != 0)
            wrong = true;
         const double after = now();
         waits.push_back((after - t) * 1e3);
         t = after;
      }
      stop = true;
   });
   std::sort(waits.begin(), waits.end());
   w.calls = waits.size();
   w.median = percentile(waits, 0.5);
   w.p999 = percentile(waits, 0.999);
   w.longest = waits.empty() ? 0 : waits.back();
   w.busyCalls = busyCalls.load();
   w.wrong = wrong.load();
   return w;
}

}  // namespace

int main(int argc, char** argv)
{
   const double seconds = argc > 1 ? std::atof(argv[1]) : 2;
   if (seconds <= 0)
   {
      std::fprintf(stderr, "usage: bench_entry_wait [seconds=2]\n");
      return 2;
   }

   zqbench::tRegistryValue rmPath(nZqKvxManagerPxiPlugin_15_0::kResourceManagerKey,
                                  nZqKvxManagerPxiPlugin_15_0::kResourceManagerValue);
   zqbench::tRegistryValue chassisPath(nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionKey,
                                       nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionValue);
   const std::string root = zqtest::tempFolder() + "zqbenchwait-" + std::to_string(GetCurrentProcessId());
   zqtest::useSample("one-chassis", root);
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);

   int status = 0;
   {
      zqtest::tPluginHost host(zqtest::programFolder() + "zqkvxpxi.dll");
      uint32_t count = 0;
      char text[KVXPLUGIN_STRING_BUFFER_SIZE];
      if (!host.loaded() || host.initialize() != 0 || host.getDeviceCount(&count) != 0 || count == 0 ||
          host.getUTF8(0, kKvxManAttrSlotText, text) != 0)
      {
         std::fprintf(stderr, "bench_entry_wait: the plug-in does not initialize on the one-chassis sample\n");
         status = 1;
      }
      else
      {
         std::printf("kvxPlugin_getDeviceCount timed back to back for %.1f s beside busy threads (ms)\n\n",
                     seconds);
         std::printf("%-16s %7s %9s %9s %9s %9s %10s\n", "busy threads", "threads", "median", "99.9%",
                     "longest", "counts", "busy calls");
         const struct
         {
            const char* name;
            int which;
         } kinds[] = {{"initialize", 0}, {"slot text", 1}};
         for (const auto& kind : kinds)
            for (int busy : {1, 2, 4, 8, 16})
            {
               const tWaits w = measure(host, busy, seconds, [&]() -> int32_t {
                  if (kind.which == 0)
                     return host.initialize();
                  char buffer[KVXPLUGIN_STRING_BUFFER_SIZE];
                  return host.getUTF8(0, kKvxManAttrSlotText, buffer);
               });
               std::printf("%-16s %7d %9.3f %9.3f %9.1f %9zu %10ld%s\n", kind.name, busy, w.median, w.p999,
                           w.longest, w.calls, w.busyCalls, w.wrong ? "  (a call failed)" : "");
               std::fflush(stdout);
               if (w.wrong)
                  status = 1;
            }
         host.finalize();
      }
   }
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
   zqtest::removeTree(root);
   return status;
}
