/*
 * Guards a Windows critical section with a flag, so lock, unlock and the destructor touch it only
 * after initialize has run.
 */
#include "zqapal/quarks/synchronization/tFastMutex.h"

#include <cstring>

namespace nZQAPAL000 {

tFastMutex::tFastMutex() noexcept : initialized(false)
{
   std::memset(&section, 0, sizeof section);
}

tFastMutex::~tFastMutex()
{
   if (initialized)
      DeleteCriticalSection(&section);
   initialized = false;
}

void tFastMutex::initialize() noexcept
{
   // Initializing a live critical section again is undefined, so repeat calls stop here.
   if (initialized)
      return;
   InitializeCriticalSection(&section);
   initialized = true;
}

void tFastMutex::lock() noexcept
{
   if (initialized)
      EnterCriticalSection(&section);
}

void tFastMutex::unlock() noexcept
{
   if (initialized)
      LeaveCriticalSection(&section);
}

}  // namespace nZQAPAL000
