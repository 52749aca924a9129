#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"

#include <new>

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

namespace {

template <class T>
void copyOut(T& out, const T& field, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = field;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace

void cPxieEmbeddedControllerIni::getVendor(std::string& out, tStatusRecord& status)
{
   copyOut(out, vendor, status);
}

void cPxieEmbeddedControllerIni::getModel(std::string& out, tStatusRecord& status)
{
   copyOut(out, model, status);
}

void cPxieEmbeddedControllerIni::getSupportedNonBackplaneInterfaces(
   std::vector<std::string>& interfaces, tStatusRecord& status)
{
   copyOut(interfaces, supportedNonBackplaneInterfaces, status);
}

bool cPxieEmbeddedControllerIni::supportsSysMon()
{
   tStatusRecord own;
   uint32_t value = 0;
   getUInt("ModuleId", "SupportsSysMon", value, own);
   return own.code != kZqDtErrNotFound && value != 0;
}

void cPxieEmbeddedControllerIni::supportsTempCrc(bool& supported, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   uint32_t value = 0;
   getUInt("SysMon", "SupportsTempCRC", value, status);
   if (status.isNotFatal())
      supported = value != 0;
}

void cPxieEmbeddedControllerIni::getCpuName(std::string& name, tStatusRecord& status)
{
   getString("SysMon", "CpuName", name, status);
}

void cPxieEmbeddedControllerIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   supportedNonBackplaneInterfaces.clear();
   std::string style;
   getString("ModuleParams", "ModuleStyle", style, status);
   if (status.isFatal())
      return;
   if (style != "Embedded")
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }
   getString("ModuleId", "Vendor", vendor, status);
   getString("ModuleId", "Model", model, status);
   if (status.isFatal())
      return;
   getStringList("ModuleParams", "SupportedNonBackplaneInterfaces",
                 supportedNonBackplaneInterfaces, status);
   forgiveMissing(status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
