// A host that loads, uses and unloads our libraries again and again must get
// back everything each time: the same heap bytes in use and the same number of
// free TLS and fiber-local storage indexes after 1,000 cycles as before them. For the plug-in (a cycle:
// load, an initialize that fails, one that succeeds, every query, finalize,
// unload) and for each stand-in on its own (load and unload with the event log
// on). The figures per cycle are printed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/robustness/tProcessCounts.h"
#include "tests/support/TextFiles.h"

namespace {

// 1,000 by default; the test command asks for fewer (ZQ_LOAD_CYCLES): a loss
// per cycle shows after any number of them.
const int kCycles = std::getenv("ZQ_LOAD_CYCLES") ? std::atoi(std::getenv("ZQ_LOAD_CYCLES")) : 1000;
constexpr int kWarmUp = 5;

struct tLeak
{
   long long bytes;
   long tlsIndexes;
   long flsIndexes;
};

tLeak measure(const std::function<void()>& cycle)
{
   for (int i = 0; i < kWarmUp; ++i)
      cycle();
   // Counting the storage indexes makes the system allocate the thread's TLS
   // expansion slots and its fiber-local storage tables once: count them before
   // the heap is.
   const long tlsBefore = zqtest::freeTlsIndexes();
   const long flsBefore = zqtest::freeFlsIndexes();
   const long long bytesBefore = zqtest::heapBytesInUse();
   for (int i = 0; i < kCycles; ++i)
      cycle();
   const long long bytesAfter = zqtest::heapBytesInUse();
   const tLeak leak{bytesAfter - bytesBefore, tlsBefore - zqtest::freeTlsIndexes(),
                    flsBefore - zqtest::freeFlsIndexes()};
   return leak;
}

void report(const char* what, const tLeak& leak)
{
   std::printf("%-12s %d cycles: %lld bytes (%.1f per cycle), %ld TLS and %ld fiber-local storage indexes left "
               "behind\n",
               what, kCycles, leak.bytes, static_cast<double>(leak.bytes) / kCycles, leak.tlsIndexes, leak.flsIndexes);
   std::fflush(stdout);
}

// The stand-ins count their loads in these environment variables.
const char* const kLoadCounters[] = {"ZQ_SIM_LOADS_zqkvxf", "ZQ_SIM_LOADS_zqpcibrd", "ZQ_SIM_LOADS_zqqpxi"};

class LoadCycles : public ::testing::Test
{
protected:
   void SetUp() override
   {
      root = zqtest::tempFolder() + "zqloadcycles-" + std::to_string(GetCurrentProcessId());
      zqtest::useSample("one-chassis", root);
      // Counts of a fixed number of digits keep the environment's size while the cycles run.
      for (const char* counter : kLoadCounters)
         SetEnvironmentVariableA(counter, "1000000");
      good = root + "\\system.json";
      // the same system, but the PCI bridge driver refuses its session
      std::string text = zqtest::readFile(good);
      const size_t open = text.find('{');
      failing = root + "\\failing.json";
      zqtest::writeFile(failing, text.substr(0, open + 1) +
                                    "\"faults\":[{\"entry\":\"ZqPciBrd_OpenSession\",\"status\":-313003}]," +
                                    text.substr(open + 1));
   }
   void TearDown() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
      for (const char* counter : kLoadCounters)
         SetEnvironmentVariableA(counter, nullptr);
      zqtest::removeTree(root);
   }

   std::string root, good, failing;
};

TEST_F(LoadCycles, thePluginGivesBackItsHeapAndStorageIndexes)
{
   const std::string plugin = zqtest::programFolder() + "zqkvxpxi.dll";
   int wrong = 0;
   const tLeak leak = measure([&] {
      zqtest::tPluginHost host(plugin);
      if (!host.loaded())
      {
         ++wrong;
         return;
      }
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", failing.c_str());
      wrong += host.initialize() == 0;
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", good.c_str());
      wrong += host.initialize() != 0;
      const std::vector<zqtest::tReply> replies = host.ask(host.questions());
      wrong += replies.size() < 10;
      host.finalize();
   });
   report("zqkvxpxi", leak);
   EXPECT_EQ(wrong, 0);
   EXPECT_EQ(leak.bytes, 0);
   EXPECT_EQ(leak.tlsIndexes, 0);
   EXPECT_EQ(leak.flsIndexes, 0);
   const nZqSim_1_0::tSimAccounts accounts = nZqSim_1_0::settleSimAccounts(zqtest::readFile(root + "\\events.log"));
   EXPECT_TRUE(accounts.balanced()) << accounts.describe();
}

class StandInCycles : public LoadCycles, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(StandInCycles, giveBackTheirHeapAndStorageIndexes)
{
   const std::string path = zqtest::programFolder() + GetParam();
   int wrong = 0;
   const tLeak leak = measure([&] {
      HMODULE module = LoadLibraryA(path.c_str());
      wrong += module == nullptr;
      if (module)
         FreeLibrary(module);
   });
   report(GetParam(), leak);
   EXPECT_EQ(wrong, 0);
   EXPECT_EQ(leak.bytes, 0);
   EXPECT_EQ(leak.tlsIndexes, 0);
   EXPECT_EQ(leak.flsIndexes, 0);
}

INSTANTIATE_TEST_SUITE_P(EachStandIn, StandInCycles, ::testing::Values("zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"));

}  // namespace
