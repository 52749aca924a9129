/*
 * Passes allocations to tMemory and turns a null result into a status code, so a chain of calls
 * can be checked once at its end.
 */
#include "pxidrivertools/StatusChainedAllocators.h"

#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {
namespace StatusChainedAllocators {

void* allocate(size_t size, tStatusRecord& status)
{
   if (status.isFatal())
      return nullptr;
   void* memory = nZQAPAL000::tMemory::allocate(size);
   if (!memory)
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   return memory;
}

void release(void* memory)
{
   nZQAPAL000::tMemory::release(memory);
}

}  // namespace StatusChainedAllocators
}  // namespace nZqPxiDriverTools_1_0
