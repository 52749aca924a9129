#include "zqapal/runtime/tEntryLock.h"

#include <windows.h>

#include <atomic>

namespace nZQAPAL000 {

namespace {

// A ticket lock: each hold draws the next ticket and waits until that ticket is
// served, so the holds come in the order in which they were asked for. A hold
// waits by looking at the ticket served for a short while (the calls before it
// may be short), then on a condition variable under a slim lock. Everything is
// constant-initialised, in place before any code of the library runs, and
// nothing allocates.
std::atomic<uint64_t> gNextTicket{0};  // the ticket the next hold draws
std::atomic<uint64_t> gServing{0};     // the ticket whose hold may run
std::atomic<uint64_t> gSleeping{0};    // holds waiting on the condition variable
SRWLOCK gSleep = SRWLOCK_INIT;
CONDITION_VARIABLE gTurn = CONDITION_VARIABLE_INIT;
// Looks at the ticket served before sleeping: some microseconds on the
// processor, then, for a millisecond or so, between turns given to other
// threads (the one whose ticket is served may be waiting for a processor). A
// hold handed on to a thread that still looks costs far less than waking one.
constexpr int kSpins = 1000;
constexpr int kYields = 2000;

// The holder's thread id, 0 while nobody holds the lock. Other threads read it
// only to learn that it is not theirs.
std::atomic<DWORD> gHolder{0};
// The number of the current (or last) hold; read and written by the holder.
uint64_t gHold = 0;

}  // namespace

tEntryLock::tHold::tHold() noexcept
{
   const uint64_t ticket = gNextTicket.fetch_add(1, std::memory_order_relaxed);
   for (int spin = 0; gServing.load(std::memory_order_acquire) != ticket; ++spin)
   {
      if (spin < kSpins)
      {
         YieldProcessor();
         continue;
      }
      if (spin < kSpins + kYields)
      {
         SwitchToThread();
         continue;
      }
      // The release that serves this ticket either comes after the count below
      // (and wakes it) or before the look at the ticket that follows it.
      AcquireSRWLockExclusive(&gSleep);
      gSleeping.fetch_add(1, std::memory_order_seq_cst);
      while (gServing.load(std::memory_order_seq_cst) != ticket)
         SleepConditionVariableSRW(&gTurn, &gSleep, INFINITE, 0);
      gSleeping.fetch_sub(1, std::memory_order_relaxed);
      ReleaseSRWLockExclusive(&gSleep);
      break;
   }
   ++gHold;
   gHolder.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

tEntryLock::tHold::~tHold()
{
   gHolder.store(0, std::memory_order_relaxed);
   gServing.fetch_add(1, std::memory_order_seq_cst);
   if (gSleeping.load(std::memory_order_seq_cst) != 0)
   {
      // Taken and left so that no sleeper is between its look at the ticket and
      // its sleep; then every sleeper looks whether its ticket is served.
      AcquireSRWLockExclusive(&gSleep);
      ReleaseSRWLockExclusive(&gSleep);
      WakeAllConditionVariable(&gTurn);
   }
}

uint64_t tEntryLock::holdOfThisThread() noexcept
{
   return gHolder.load(std::memory_order_relaxed) == GetCurrentThreadId() ? gHold : 0;
}

}  // namespace nZQAPAL000
