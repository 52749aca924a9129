// The system files of two captures, read by the stand-ins' own reader and
// compared by identity, never by place in the file: PCI bridges by address,
// finder items by kind and address, chassis by number, the devices in them by
// slot, vendor and model.
#pragma once
#include "tools/zqsysdiff/tCapture.h"
#include "tools/zqsysdiff/tDiffReport.h"

namespace nZqSysDiff {

class tSystemDiff
{
public:
   static void compare(const nZqSim_1_0::tSimSystem& a, const nZqSim_1_0::tSimSystem& b, tDiffReport& report);

private:
   static void compareBridges(const nZqSim_1_0::tSimSystem& a, const nZqSim_1_0::tSimSystem& b,
                              tDiffReport& report);
   static void compareFinder(const nZqSim_1_0::tSimSystem& a, const nZqSim_1_0::tSimSystem& b, tDiffReport& report);
   static void compareChassis(const nZqSim_1_0::tSimSystem& a, const nZqSim_1_0::tSimSystem& b,
                              tDiffReport& report);
};

// "03:00.0", as every program writes an address.
std::string addressText(uint32_t bus, uint32_t device, uint32_t function);

}  // namespace nZqSysDiff
