#include "zqapal/quarks/synchronization/tFastMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using nZQAPAL000::tFastMutex;
using nZQAPAL000::tFastMutexLock;

namespace {

TEST(FastMutex, keepsThreadsOutOfEachOthersCriticalSection)
{
   tFastMutex mutex;
   mutex.initialize();
   ASSERT_TRUE(mutex.isInitialized());

   // A read-modify-write with a yield in the middle loses updates unless the
   // lock keeps the threads apart.
   long counter = 0;
   constexpr int kThreads = 4;
   constexpr int kRounds = 2000;
   std::vector<std::thread> threads;
   for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
         for (int i = 0; i < kRounds; ++i)
         {
            tFastMutexLock hold(&mutex);
            const long seen = counter;
            if (i % 64 == 0)
               std::this_thread::yield();
            counter = seen + 1;
         }
      });
   for (std::thread& thread : threads)
      thread.join();
   EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(FastMutex, ownerMayEnterAgainAndOthersWaitUntilItLeavesAll)
{
   tFastMutex mutex;
   mutex.initialize();
   std::atomic<bool> entered{false};
   std::thread other;
   {
      tFastMutexLock outer(&mutex);
      other = std::thread([&] {
         tFastMutexLock hold(&mutex);
         entered = true;
      });
      {
         tFastMutexLock inner(&mutex);  // the owner enters again
         Sleep(20);
         EXPECT_FALSE(entered);
      }
      Sleep(20);
      EXPECT_FALSE(entered);  // still held once
   }
   other.join();
   EXPECT_TRUE(entered);
}

TEST(FastMutex, uninitializedMutexAndNullLockDoNothing)
{
   tFastMutex mutex;
   EXPECT_FALSE(mutex.isInitialized());
   mutex.lock();
   mutex.unlock();
   tFastMutexLock none(nullptr);
   {
      tFastMutexLock hold(&mutex);
   }
   // Destroying a mutex that was never initialized deletes nothing.
}

}  // namespace
