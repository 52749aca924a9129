// Memory-full helper for status objects.
#include "zqhtl/err/Allocator.h"

#include "zqerr/codes.h"
#include "zqerr/json.h"
#include "zqerr/tStatus.h"

namespace zqhtl {

void setMemoryFull(tStatus* status)
{
   // A null status is ignored. A code of 0 or above falls through, so a warning's code and
   // description are both replaced.
   if (!status || status->code < 0)
   {
      return;
   }
   status->code = zqapalerr_memoryFull;
   statusClearDescription(status);
   if (!statusReserveDescription(status, 4))
   {
      return;
   }
   // Each append returns the cursor the next one continues from, so the calls must stay chained.
   const tJsonGrowth growth = {&jsonGrowStatus, status};
   char* cursor = jsonLocate(status->description);
   cursor = jsonAppendStringGrow(growth, cursor, "error_constant", "zqapalerr_memoryFull");
   cursor = jsonAppendStringGrow(growth, cursor, "file", kMemoryFullFile);
   cursor = jsonAppendIntGrow(growth, cursor, "line", kMemoryFullLine);
   jsonAppendStringGrow(growth, cursor, "component", "zqkvxpxi");
}

}  // namespace zqhtl
