// Slot path texts and traversal maps: any text is read or refused without a
// crash, and the text form of a path reads back to the same path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pxidrivertools/slotpath/cSlotPath.h"

using nZqPxiDriverTools_1_0::cSlotPath;
using nZqPxiDriverTools_1_0::tTextBuffer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // the text up to the first NUL is a path, what follows a traversal map
   const std::string all(reinterpret_cast<const char*>(data), size);
   const size_t nul = all.find('\0');
   const std::string pathText = all.substr(0, nul);
   const std::string map = nul == std::string::npos ? "" : all.substr(nul + 1).c_str();

   cSlotPath path;
   tStatusRecord status;
   path.fromText(pathText.c_str(), status);
   path.applyTraversalMap(map, status);
   if (status.code < 0)
      return 0;

   tTextBuffer text;
   path.toText(text, status);
   cSlotPath again;
   again.fromText(text.c_str(), status);
   if (status.code >= 0 && again != path)
      std::abort();
   return 0;
}
