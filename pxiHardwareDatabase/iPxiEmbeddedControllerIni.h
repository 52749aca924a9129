// The common base of the embedded controller descriptions (PXI and PXIe). Both
// kinds keep their system monitoring details in section "SysMon".
#pragma once
#include <string>
#include <vector>

#include "pxiHardwareDatabase/iPxiDeviceIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class iPxiEmbeddedControllerIni : public iPxiDeviceIni
{
public:
   // Replaces the list by the controller's "SupportedNonBackplaneInterfaces".
   virtual void getSupportedNonBackplaneInterfaces(std::vector<std::string>& interfaces,
                                                   tStatusRecord& status) = 0;
   // "SupportsTempCRC" of section "SysMon" (a missing key records -313322).
   virtual void supportsTempCrc(bool& supported, tStatusRecord& status);
   // "CpuName" of section "SysMon".
   virtual void getCpuName(std::string& name, tStatusRecord& status);
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
