// The process-wide trace facility. Its lock is created on first use, so a
// process that never traces never creates it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "zqapal/trace/iTraceDestination.h"

namespace nZQAPAL000 {

class tTrace
{
public:
   constexpr tTrace() = default;
   virtual ~tTrace();
   tTrace(const tTrace&) = delete;
   tTrace& operator=(const tTrace&) = delete;

   // Serialise trace output between threads; the first call creates the lock.
   void lock();
   void unlock();
   bool isLockCreated() const { return _lockCreated; }

   // Writes one line: the prefix (component, name, line) and the message,
   // formatted into one buffer of kTraceBufferSize bytes, to the destination.
   void print(iTraceDestination& destination, const char* name, uint32_t line,
              const char* format, ...) __attribute__((format(printf, 5, 6)));

private:
   static BOOL CALLBACK createLock(PINIT_ONCE once, PVOID self, PVOID* context);

   INIT_ONCE _once = INIT_ONCE_STATIC_INIT;
   CRITICAL_SECTION _lock{};
   bool _lockCreated = false;
};

// The process-wide trace object.
extern tTrace gTrace;

}  // namespace nZQAPAL000
