// The one lock of a DLL's entry points. Each entry point holds it for its whole
// call, so calls that a host makes from several threads at once run one after
// another, and a host that calls one at a time sees no difference.
//
// First come, first served: the holds are granted in the order in which they
// were asked for, so a call waits only for the calls that were running or
// waiting when it came, never behind calls that come after it (a slim lock
// alone lets a thread that loops take it again and again while another waits
// for seconds).
//
// In the library's data, ready before the first call: taking it allocates
// nothing and creates nothing, so it works under any shortage. It is not
// recursive: nothing that an entry point calls may take it again, callbacks
// into the DLL included (only the entry points themselves take it).
//
// Every hold has a number of its own; the DLL's exception runtime asks for it
// (a thread whose exception state cannot be allocated borrows the one block
// kept for the lock's holder, for the rest of that hold).
#pragma once
#include <cstdint>

namespace nZQAPAL000 {

class tEntryLock
{
public:
   // Holds the DLL's entry lock for the life of the scope.
   class tHold
   {
   public:
      tHold() noexcept;
      ~tHold();
      tHold(const tHold&) = delete;
      tHold& operator=(const tHold&) = delete;
   };

   // The number of the calling thread's hold of the lock (from 1), or 0 when
   // the thread does not hold it.
   static uint64_t holdOfThisThread() noexcept;
};

}  // namespace nZQAPAL000
