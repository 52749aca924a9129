// An allocation seam over one loaded module: its imports of the C runtime's
// allocation functions (malloc, calloc, realloc, _strdup, and free beside them)
// are pointed at counting stand-ins that can refuse chosen allocations. Every
// allocation the module makes goes through them, operator new and the statically
// linked runtimes inside the module included, so the shipped binary is tested as
// it is. Other modules of the process are not touched.
#pragma once
#include <windows.h>

#include <cstdint>

namespace zqtest {

class tAllocSeam
{
public:
   enum class tMode
   {
      off,       // count only
      failOne,   // refuse exactly allocation N
      failFrom,  // refuse allocation N and every one after it
   };

   // Points the module's allocation imports at the seam; false when the module
   // imports none of them. The seam stays until restore() or the module's unload.
   static bool install(HMODULE module);
   // Points the imports back at the C runtime (before the module is unloaded, or
   // to leave it loaded without the seam).
   static void restore();
   // Forgets the imports of a module that has been unloaded since install()
   // (nothing is written back: the module is gone) and disarms.
   static void forget();

   // Starts counting afresh (allocations numbered from 1) in the given mode.
   static void arm(tMode mode, uint64_t n);
   static void disarm() { arm(tMode::off, 0); }

   // Allocations asked for since the last arm(), and how many were refused.
   static uint64_t allocations();
   static uint64_t refusals();
};

}  // namespace zqtest
