#include "pxiHardwareDatabase/cPxieChassisDriverDescIni.h"

#include "zqerr/codes.h"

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
   tStatusRecord own;
   uint32_t value = 0;
   getUInt("Chassis", "SupportsSysMon", value, own);
   if (own.code == kZqDtErrNotFound)
      return false;
   return value != 0;
}

void cPxieChassisDriverDescIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::string scratch;
   getVendor(scratch, status);
   getModel(scratch, status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
