/*
 * Reads the monitoring details from the open file at each call, keeping no copy of its own.
 */
#include "pxiHardwareDatabase/iPxiEmbeddedControllerIni.h"

#include <cstdint>

namespace nZqKvxManagerPxiPlugin_15_0 {

void iPxiEmbeddedControllerIni::supportsTempCrc(bool& supported, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Read into a local so that a failure leaves the caller's flag untouched.
   uint32_t value = 0;
   getUInt("SysMon", "SupportsTempCRC", value, status);
   if (status.isNotFatal())
      supported = value != 0;
}

void iPxiEmbeddedControllerIni::getCpuName(std::string& name, tStatusRecord& status)
{
   getString("SysMon", "CpuName", name, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
