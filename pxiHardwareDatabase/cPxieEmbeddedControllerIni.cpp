/*
 * Accepts a module description only if its style is "Embedded", then stores vendor, model and
 * interface list. The getters hand out copies of these stored values, so parse has to come first;
 * supportsSysMon asks section "ModuleId" instead.
 */
#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

void cPxieEmbeddedControllerIni::getVendor(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, vendor, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieEmbeddedControllerIni::getModel(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, model, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxieEmbeddedControllerIni::getSupportedNonBackplaneInterfaces(
   std::vector<std::string>& interfaces, tStatusRecord& status)
{
   if (!copyOut(interfaces, supportedNonBackplaneInterfaces, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

bool cPxieEmbeddedControllerIni::supportsSysMon()
{
   return sysMonSupportedIn("ModuleId");
}

void cPxieEmbeddedControllerIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Cleared before the style check, so a second parse that is refused or finds no list does not
   // keep the interfaces of the first.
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
   // A file without this list is still accepted; its interface list stays empty.
   forgiveMissing(status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
