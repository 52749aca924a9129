// System files: any text the reader takes is written to a file that the reader
// takes again, and that file writes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulator/common/tSimSystem.h"
#include "simulator/common/tSimSystemWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string text(reinterpret_cast<const char*>(data), size);
   nZqSim_1_0::tSimSystem system;
   std::string error;
   if (!nZqSim_1_0::readSimSystem(text, system, error))
      return 0;
   const std::string written = nZqSim_1_0::writeSimSystem(system);
   nZqSim_1_0::tSimSystem again;
   if (!nZqSim_1_0::readSimSystem(written, again, error))
      std::abort();  // the writer wrote what the reader refuses
   if (nZqSim_1_0::writeSimSystem(again) != written)
      std::abort();  // what was read back is not what was written
   return 0;
}
