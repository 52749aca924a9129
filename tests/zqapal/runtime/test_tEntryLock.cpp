// The entry lock hands its holds out in the order in which they were asked
// for: a thread that takes it again and again, as a host's worker that loops a
// call, gets at most the hold it was in and the one it had asked for before a
// waiting thread gets its turn. Counted in holds, not in time.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "tests/robustness/tThreads.h"
#include "zqapal/runtime/tEntryLock.h"

using nZQAPAL000::tEntryLock;

namespace {

TEST(EntryLock, AWaitingHoldComesBeforeTheHoldsAskedForAfterIt)
{
   std::atomic<bool> stop{false};
   std::atomic<long> looped{0};
   std::vector<long> passedBy;  // the looping thread's holds while this one waited
   zqtest::onThreads(2, [&](int index) {
      if (index == 1)
      {
         while (!stop.load())
         {
            const tEntryLock::tHold hold;
            looped.fetch_add(1);
         }
         return;
      }
      while (looped.load() == 0)
         Sleep(0);
      for (int round = 0; round < 200; ++round)
      {
         const long before = looped.load();
         {
            const tEntryLock::tHold hold;
            passedBy.push_back(looped.load() - before);
         }
         Sleep(0);
      }
      stop = true;
   });
   ASSERT_EQ(passedBy.size(), 200u);
   std::sort(passedBy.begin(), passedBy.end());
   // Most waits see none or one of the loop's holds pass: the one running and
   // the one asked for just before. (A thread put off its processor between
   // its look at the count and its ask may see more; a lock that lets the loop
   // take it again and again sees thousands.)
   EXPECT_LE(passedBy[passedBy.size() / 2], 2) << "median";
   EXPECT_LE(passedBy[passedBy.size() * 9 / 10], 2) << "90th percentile";
}

// One holder at a time: a count that each hold reads, gives up its processor
// and writes back loses nothing.
TEST(EntryLock, HoldsExcludeEachOther)
{
   const int kThreads = 8;
   const int kHolds = 2000;
   volatile long counted = 0;
   std::atomic<int> inside{0};
   std::atomic<int> overlaps{0};
   zqtest::onThreads(kThreads, [&](int) {
      for (int i = 0; i < kHolds; ++i)
      {
         const tEntryLock::tHold hold;
         if (inside.fetch_add(1) != 0)
            ++overlaps;
         const long seen = counted;
         if (i % 64 == 0)
            SwitchToThread();
         counted = seen + 1;
         inside.fetch_sub(1);
      }
   });
   EXPECT_EQ(overlaps.load(), 0);
   EXPECT_EQ(counted, static_cast<long>(kThreads) * kHolds);
}

// Holds that wait long enough to sleep are woken when the holder leaves:
// every one of them gets its turn (a lost wake-up would hang here).
TEST(EntryLock, SleepingHoldsAreWoken)
{
   std::atomic<int> asking{0};
   std::atomic<int> held{0};
   auto* first = new tEntryLock::tHold;
   zqtest::tThreadGroup group(4, [&](int) {
      ++asking;
      const tEntryLock::tHold hold;
      ++held;
   });
   ASSERT_TRUE(group.started());
   while (asking.load() != 4)
      Sleep(1);
   Sleep(50);  // long enough for the waiting holds to go to sleep
   EXPECT_EQ(held.load(), 0);
   delete first;
   group.join();
   EXPECT_EQ(held.load(), 4);
}

TEST(EntryLock, TheHolderIsKnownOnlyToItsOwnThread)
{
   EXPECT_EQ(tEntryLock::holdOfThisThread(), 0u);
   uint64_t first = 0;
   {
      const tEntryLock::tHold hold;
      first = tEntryLock::holdOfThisThread();
      EXPECT_NE(first, 0u);
      uint64_t seenByAnother = 1;
      zqtest::onThreads(1, [&](int) { seenByAnother = tEntryLock::holdOfThisThread(); });
      EXPECT_EQ(seenByAnother, 0u);
   }
   EXPECT_EQ(tEntryLock::holdOfThisThread(), 0u);
   const tEntryLock::tHold next;
   EXPECT_EQ(tEntryLock::holdOfThisThread(), first + 1);
}

}  // namespace
