// The C++ runtime's exception memory and per-thread exception state, provided
// by each of our DLLs itself in place of the statically linked runtime's.
//
// The runtime's own versions do not suit a library that is loaded, unloaded
// and run under memory shortage: its emergency pool takes 74,752 bytes of heap
// at load and never gives them back; the pool's lock is created on first use
// with malloc, and when that fails the failure is thrown, which needs the pool
// again (the stack overflows); and the per-thread state lives in emulated
// thread-local storage, whose threads library takes a TLS index and a thread
// record at first use that no unload frees, and aborts the process when the
// per-thread block cannot be allocated.
//
// Here: an exception object comes from malloc, or when that fails from a
// reserve of fixed slots in the library's own data (taken and given back
// without a lock); the per-thread state sits behind one TLS index of the
// library's own, in a block from malloc or, when that fails, in one shared
// block (the exports are called by one thread at a time, and no exception
// outlives an export). At unload the TLS index and every block are freed.
//
// The layout of the runtime's exception header is that of the compiler this is
// built with (checked in the .cpp). Link the object into every DLL of ours
// (zq_dllruntime); programs keep the runtime's own.
#pragma once
#include <cstddef>

namespace nZQAPAL000 {

class tExceptionRuntime
{
public:
   // Slots of the reserve and the largest exception object one holds.
   static constexpr size_t kReserveSlots = 16;
   static constexpr size_t kSlotSize = 1024;

   // Frees the TLS index and the per-thread blocks (at unload).
   ~tExceptionRuntime();
};

}  // namespace nZQAPAL000
