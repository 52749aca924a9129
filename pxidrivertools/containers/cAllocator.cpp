/*
 * Forwards to tMemory, recording a failed allocation in the status; memory obtained here must go
 * back through release, not through delete or free.
 */
#include "pxidrivertools/containers/cAllocator.h"

#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {

void* cAllocator::allocate(size_t size, tStatusRecord& status)
{
   if (status.isFatal())
      return nullptr;
   void* memory = nZQAPAL000::tMemory::allocate(size);
   if (!memory)
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   return memory;
}

void cAllocator::release(void* memory)
{
   nZQAPAL000::tMemory::release(memory);
}

}  // namespace nZqPxiDriverTools_1_0
