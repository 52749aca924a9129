// Byte allocator of the driver tools' containers: records -52000 into the
// caller's status record instead of throwing.
#pragma once
#include <cstddef>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {

class cAllocator
{
public:
   // `size` bytes (1 byte for 0), or null: nothing is allocated when the status
   // already holds an error, and a failed allocation records -52000.
   static void* allocate(size_t size, tStatusRecord& status);
   // Releases memory from allocate; null is ignored.
   static void release(void* memory);
};

}  // namespace nZqPxiDriverTools_1_0
