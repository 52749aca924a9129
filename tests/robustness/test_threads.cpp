// Hosts that call from many threads: worker threads and thread pools calling
// the exports at the same time, initialize and finalize among the queries, with
// and without memory, and threads that make one call each and end.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/robustness/tAllocSeam.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/robustness/tProcessCounts.h"
#include "tests/robustness/tThreads.h"
#include "tests/support/TextFiles.h"

namespace {

using zqtest::kHostThreads;
using zqtest::onThreads;
using zqtest::tAllocSeam;
using zqtest::tReply;

bool inPluginRange(int32_t code)
{
   return code >= -388999 && code <= -388800;
}

std::string text(const tReply& reply)
{
   return "code " + std::to_string(reply.code) + (reply.value.empty() ? "" : " \"" + reply.value + "\"");
}

const double kSeconds = zqtest::threadSeconds();

class HostThreads : public ::testing::Test
{
protected:
   void SetUp() override
   {
      root = zqtest::tempFolder() + "zqthreads-" + std::to_string(GetCurrentProcessId());
      zqtest::useSample("two-chassis", root);
      host.reset(new zqtest::tPluginHost(zqtest::programFolder() + "zqkvxpxi.dll"));
      ASSERT_TRUE(host->loaded());
      // What one thread gets with a cache and without one.
      ASSERT_EQ(host->initialize(), 0);
      plan = host->questions();
      ASSERT_GT(plan.size(), 10u);
      withCache = host->ask(plan);
      host->finalize();
      withoutCache = host->ask(plan);
   }
   void TearDown() override
   {
      tAllocSeam::restore();
      if (host)
         host->finalize();
      host.reset();
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
      zqtest::removeTree(root);
   }

   // Calls the exports in random order on kHostThreads threads for kSeconds:
   // initialize, finalize, the count and every question of the plan. Each
   // reply is handed to `judge` with its number (0 the count, k question k),
   // initialize's code with -1. Returns the number of calls made.
   long long runThreads(const std::function<void(int, const tReply&)>& judge)
   {
      std::atomic<long long> calls{0};
      const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(kSeconds * 1000);
      const bool started = onThreads(kHostThreads, [&](int index) {
         zqtest::tRandom random{0x9E3779B97F4A7C15ull * static_cast<unsigned long long>(index + 1)};
         long long made = 0;
         for (; GetTickCount64() < end; ++made)
         {
            const unsigned pick = random.next(100);
            try
            {
               if (pick < 2)
                  judge(-1, tReply{host->initialize(), std::string()});
               else if (pick < 4)
                  host->finalize();
               else
               {
                  const unsigned k = random.next(static_cast<unsigned>(plan.size() + 1));
                  judge(static_cast<int>(k), k == 0 ? host->countReply() : host->answer(plan[k - 1]));
               }
            }
            catch (...)
            {
               wrong.add("an exception left an export");
            }
         }
         calls += made;
      });
      EXPECT_TRUE(started) << "not every thread could be started";
      return calls.load();
   }

   void expectBalancedLog()
   {
      const nZqSim_1_0::tSimAccounts accounts =
         nZqSim_1_0::settleSimAccounts(zqtest::readFile(root + "\\events.log"));
      EXPECT_TRUE(accounts.balanced()) << accounts.describe();
   }

   std::string root;
   std::unique_ptr<zqtest::tPluginHost> host;
   std::vector<zqtest::tQuestion> plan;
   std::vector<tReply> withCache, withoutCache;
   zqtest::tWrongAnswers wrong;
};

// Every reply is the one a single thread gets with a cache or the one it gets
// without: the calls ran one after another, whatever their order.
TEST_F(HostThreads, overlappingCallsGetTheAnswersOfOneThread)
{
   const long long calls = runThreads([&](int k, const tReply& got) {
      if (k < 0)
      {
         if (got.code != 0)
            wrong.add("initialize: " + text(got));
      }
      else if (!(got == withCache[k]) && !(got == withoutCache[k]))
         wrong.add("reply " + std::to_string(k) + ": " + text(got) + ", one thread gets " + text(withCache[k]) +
                   " or " + text(withoutCache[k]));
   });
   std::printf("%d threads, %.1f s: %lld calls\n", kHostThreads, kSeconds, calls);
   EXPECT_EQ(wrong.count(), 0) << wrong.first();
   EXPECT_GT(calls, kHostThreads);
   host->finalize();
   expectBalancedLog();
}

// With every allocation of the plug-in refused, on threads new to it (none has
// exception state of its own), every call answers: a failure code of the
// plug-in's range, or what it answers with memory. Afterwards the plug-in works
// as before.
TEST_F(HostThreads, everyCallUnderShortageGetsACode)
{
   ASSERT_TRUE(tAllocSeam::install(host->module()));
   ASSERT_EQ(host->initialize(), 0);
   tAllocSeam::arm(tAllocSeam::tMode::failFrom, 1);
   const long long calls = runThreads([&](int k, const tReply& got) {
      const bool failed = k < 0 ? got.code != 0 : !(got == withCache[k]);
      if (failed && !inPluginRange(got.code))
         wrong.add((k < 0 ? std::string("initialize") : "reply " + std::to_string(k)) + ": " + text(got));
   });
   const uint64_t refused = tAllocSeam::refusals();
   tAllocSeam::disarm();
   std::printf("%d threads, %.1f s: %lld calls, %llu allocations refused\n", kHostThreads, kSeconds, calls,
               static_cast<unsigned long long>(refused));
   EXPECT_EQ(wrong.count(), 0) << wrong.first();
   EXPECT_GT(refused, 0u);

   host->finalize();
   ASSERT_EQ(host->initialize(), 0);
   EXPECT_EQ(host->ask(plan), withCache);
   host->finalize();
   expectBalancedLog();
}

// A host that starts a thread per request: 10,000 threads that each make one
// failing call (its exception needs the thread's exception state) and end
// leave the heap as it was, with the plug-in still loaded.
TEST_F(HostThreads, threadsThatEndGiveTheirExceptionStateBack)
{
   constexpr int kEndedThreads = 10000;
   constexpr int kAtOnce = 8;
   std::atomic<int> wrongCodes{0};
   auto oneCallEach = [&](int threads) {
      for (int started = 0; started < threads; started += kAtOnce)
         onThreads(kAtOnce, [&](int) { wrongCodes += host->countReply().code != withoutCache[0].code; });
   };
   ASSERT_TRUE(inPluginRange(withoutCache[0].code));
   oneCallEach(64);  // what the process keeps after its first threads
   const long long before = zqtest::heapBytesInUse();
   oneCallEach(kEndedThreads);
   const long long grown = zqtest::heapBytesInUse() - before;
   std::printf("%d threads with one failing call each: heap %+lld bytes\n", kEndedThreads, grown);
   EXPECT_EQ(wrongCodes.load(), 0);
   EXPECT_LT(grown, 4096);
   EXPECT_NE(GetModuleHandleA("zqkvxpxi.dll"), nullptr);
}

// A host that unloads the plug-in while threads that called it are still
// alive: their exception state is freed at the unload, and their ends later
// call nothing in the unloaded library.
TEST_F(HostThreads, threadsAliveAtUnloadHaveTheirStateFreedThen)
{
   host.reset();
   constexpr int kRounds = 5;
   HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
   ASSERT_NE(go, nullptr);
   std::atomic<int> wrongCodes{0};
   // Threads call once and wait for `go`, which comes after the unload.
   auto round = [&] {
      ResetEvent(go);
      std::unique_ptr<zqtest::tPluginHost> loaded(new zqtest::tPluginHost(zqtest::programFolder() + "zqkvxpxi.dll"));
      if (!loaded->loaded())
      {
         ++wrongCodes;
         return;
      }
      std::atomic<int> called{0};
      zqtest::tThreadGroup parked(kHostThreads, [&](int) {
         wrongCodes += loaded->countReply().code != withoutCache[0].code;
         ++called;
         WaitForSingleObject(go, INFINITE);
      });
      while (called.load() < parked.size())
         Sleep(1);
      loaded.reset();
      SetEvent(go);
      parked.join();
   };
   round();  // what the process keeps after its first round
   const long long before = zqtest::heapBytesInUse();
   for (int r = 0; r < kRounds; ++r)
      round();
   const long long grown = zqtest::heapBytesInUse() - before;
   CloseHandle(go);
   std::printf("%d rounds of %d threads alive at unload: heap %+lld bytes\n", kRounds, kHostThreads, grown);
   EXPECT_EQ(wrongCodes.load(), 0);
   EXPECT_EQ(grown, 0);
}

}  // namespace
