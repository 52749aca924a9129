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
// without a lock; the entry lock lets one thread at a time throw in the
// library). The per-thread state is a block from malloc behind one
// fiber-local storage index of the library's own, whose callback frees the
// block when its thread ends, so a host that starts a thread per call does not
// grow. A thread whose block cannot be had (malloc or the storage fails) while
// it holds the entry lock (tEntryLock) borrows the one block kept for the
// holder, for the rest of that hold: no exception outlives an entry point's
// call, and no other thread can use that block meanwhile. Without a block and
// without the lock the process cannot go on. At unload the index and every
// block left are freed.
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

   // Frees the fiber-local storage index and the per-thread blocks (at unload).
   ~tExceptionRuntime();
};

}  // namespace nZQAPAL000
