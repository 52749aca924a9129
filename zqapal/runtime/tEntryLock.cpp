#include "zqapal/runtime/tEntryLock.h"

#include <windows.h>

#include <atomic>

namespace nZQAPAL000 {

namespace {

// Constant-initialised: in place before any code of the library runs.
SRWLOCK gLock = SRWLOCK_INIT;
// The holder's thread id, 0 while nobody holds the lock. Other threads read it
// only to learn that it is not theirs.
std::atomic<DWORD> gHolder{0};
// The number of the current (or last) hold; read and written by the holder.
uint64_t gHold = 0;

}  // namespace

tEntryLock::tHold::tHold() noexcept
{
   AcquireSRWLockExclusive(&gLock);
   ++gHold;
   gHolder.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

tEntryLock::tHold::~tHold()
{
   gHolder.store(0, std::memory_order_relaxed);
   ReleaseSRWLockExclusive(&gLock);
}

uint64_t tEntryLock::holdOfThisThread() noexcept
{
   return gHolder.load(std::memory_order_relaxed) == GetCurrentThreadId() ? gHold : 0;
}

}  // namespace nZQAPAL000
