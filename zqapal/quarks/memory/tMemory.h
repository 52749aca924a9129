// Raw memory of the platform layer: never throws, null on failure.
#pragma once
#include <cstddef>

namespace nZQAPAL000 {

struct tMemory
{
   // `size` bytes (1 byte for 0), or null when the system has no memory left.
   static void* allocate(size_t size) noexcept;
   // Releases memory from allocate; null is ignored.
   static void release(void* memory) noexcept;

   // For tests of the out-of-memory paths: after `count` more successful
   // allocations every allocation fails, until failAfter(-1) turns it off.
   static void failAfter(long count) noexcept;
};

}  // namespace nZQAPAL000
