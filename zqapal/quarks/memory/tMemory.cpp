/*
 * Wraps malloc and free, with a process-wide countdown that can make allocate fail on purpose.
 */
#include "zqapal/quarks/memory/tMemory.h"

#include <atomic>
#include <cstdlib>

namespace nZQAPAL000 {

namespace {
std::atomic<long> gAllocationsBeforeFailure{-1};
}

void* tMemory::allocate(size_t size) noexcept
{
   long left = gAllocationsBeforeFailure.load(std::memory_order_relaxed);
   while (left >= 0)
   {
      if (left == 0)
         return nullptr;
      // After failAfter(2), two calls count down to 0 and the third returns null; a failed
      // exchange reloads left.
      if (gAllocationsBeforeFailure.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
         break;
   }
   // malloc(0) may return null, which would look like failure.
   return std::malloc(size == 0 ? 1 : size);
}

void tMemory::release(void* memory) noexcept
{
   std::free(memory);
}

void tMemory::failAfter(long count) noexcept
{
   gAllocationsBeforeFailure.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

}  // namespace nZQAPAL000
