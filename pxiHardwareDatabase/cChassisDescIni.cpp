/*
 * Vendor and model are read from the file at every call, while parse keeps just one fact, whether
 * the star timing key is present.
 */
#include "pxiHardwareDatabase/cChassisDescIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

cChassisDescIni::cChassisDescIni() : hasStarSystemTiming(false) {}

void cChassisDescIni::getVendor(std::string& vendor, tStatusRecord& status)
{
   getString("Chassis", "Vendor", vendor, status);
}

void cChassisDescIni::getModel(std::string& model, tStatusRecord& status)
{
   getString("Chassis", "Model", model, status);
}

void cChassisDescIni::parse(tStatusRecord& status)
{
   // On a status that is already fatal the flag keeps its previous value.
   if (status.isFatal())
      return;
   hasStarSystemTiming = hasKey("Chassis", "StarSystemTimingSetList", status);
}

bool cChassisDescIni::usesCaseSensitiveNames()
{
   return false;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
