/*
 * Reads vendor and model from the "Chassis" section at each call and keeps no copies.
 */
#include "pxiHardwareDatabase/cPxieChassisDriverDescIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

void cPxieChassisDriverDescIni::getVendor(std::string& vendor, tStatusRecord& status)
{
   getString("Chassis", "Vendor", vendor, status);
}

void cPxieChassisDriverDescIni::getModel(std::string& model, tStatusRecord& status)
{
   getString("Chassis", "Model", model, status);
}

bool cPxieChassisDriverDescIni::supportsSysMon()
{
   return sysMonSupportedIn("Chassis");
}

void cPxieChassisDriverDescIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // The values are dropped: parse only proves that both keys can be read, and a getter later
   // reads its key again.
   std::string scratch;
   getVendor(scratch, status);
   getModel(scratch, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
