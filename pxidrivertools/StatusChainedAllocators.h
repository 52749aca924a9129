// Allocation for the driver tools that records -52000 into the caller's status
// record instead of throwing.
#pragma once
#include <cstddef>
#include <new>
#include <utility>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {
namespace StatusChainedAllocators {

// `size` bytes, or null: nothing is allocated when the status already holds an
// error, and a failed allocation records -52000.
void* allocate(size_t size, tStatusRecord& status);
// Releases memory from allocate; null is ignored.
void release(void* memory);

// Constructs a T in memory from allocate (T's constructor must not throw).
template <class T, class... Args>
T* create(tStatusRecord& status, Args&&... args)
{
   void* memory = allocate(sizeof(T), status);
   return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void destroy(T* object)
{
   if (object)
   {
      object->~T();
      release(object);
   }
}

}  // namespace StatusChainedAllocators
}  // namespace nZqPxiDriverTools_1_0
