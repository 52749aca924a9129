/*
 * Builds the whole trace line in a stack buffer before taking the lock, so that threads wait for
 * each other only during the destination's write.
 */
#include "zqapal/trace/tTrace.h"

#include <cstdarg>

#include "zqapal/trace/traceFields.h"

namespace nZQAPAL000 {

tTrace gTrace;

tTrace::~tTrace()
{
   if (_lockCreated)
   {
      DeleteCriticalSection(&_lock);
      _lockCreated = false;
      // Puts the one-time state back to its start, so a later lock() creates the section again
      // instead of entering a deleted one.
      InitOnceInitialize(&_once);
   }
}

BOOL CALLBACK tTrace::createLock(PINIT_ONCE, PVOID self, PVOID*)
{
   auto* trace = static_cast<tTrace*>(self);
   InitializeCriticalSection(&trace->_lock);
   trace->_lockCreated = true;
   return TRUE;
}

void tTrace::lock()
{
   // Two threads tracing for the first time create the lock exactly once.
   InitOnceExecuteOnce(&_once, createLock, this, nullptr);
   EnterCriticalSection(&_lock);
}

void tTrace::unlock()
{
   if (_lockCreated)
      LeaveCriticalSection(&_lock);
}

void tTrace::print(iTraceDestination& destination, const char* name, uint32_t line,
                   const char* format, ...)
{
   char buffer[kTraceBufferSize];
   size_t remaining = sizeof buffer;
   char* cursor = traceWritePrefix(buffer, remaining, name, line);
   va_list arguments;
   va_start(arguments, format);
   // The prefix takes 51 characters, which leaves 461 bytes: 460 characters of message and the
   // NUL.
   traceFormatV(cursor, remaining, format, arguments);
   va_end(arguments);

   lock();
   destination.write(buffer);
   unlock();
}

}  // namespace nZQAPAL000
