// A lock for short critical sections within one process, over a Windows
// critical section (recursive: the owning thread may enter again).
//
// A new mutex is zero-filled and not yet usable; initialize makes it so, and
// the destructor deletes the critical section only when it was initialized.
// lock and unlock on a mutex that was never initialized do nothing.
#pragma once
#include <windows.h>

namespace nZQAPAL000 {

class tFastMutex
{
public:
   tFastMutex() noexcept;
   ~tFastMutex();
   tFastMutex(const tFastMutex&) = delete;
   tFastMutex& operator=(const tFastMutex&) = delete;

   void initialize() noexcept;
   bool isInitialized() const noexcept { return initialized; }

   void lock() noexcept;
   void unlock() noexcept;

private:
   CRITICAL_SECTION section;
   bool initialized;
};

// Holds a mutex for the life of the scope (nothing for a null mutex).
class tFastMutexLock
{
public:
   explicit tFastMutexLock(tFastMutex* mutex) noexcept : _mutex(mutex)
   {
      if (_mutex)
         _mutex->lock();
   }
   ~tFastMutexLock()
   {
      if (_mutex)
         _mutex->unlock();
   }
   tFastMutexLock(const tFastMutexLock&) = delete;
   tFastMutexLock& operator=(const tFastMutexLock&) = delete;

private:
   tFastMutex* _mutex;
};

}  // namespace nZQAPAL000
