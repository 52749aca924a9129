#include "pxiHardwareDatabase/cPxi1RemoteControllerIni.h"

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

namespace {

constexpr uint32_t kBridgeTypeCode = 2;

}  // namespace

cPxi1RemoteControllerIni::cPxi1RemoteControllerIni()
   : typeCode(0), requireUserId(false), integrated(false)
{
}

void cPxi1RemoteControllerIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;

   std::string type;
   getString("Controller", "Type", type, status);
   if (status.isFatal())
      return;
   if (type != "Bridge" && type != "ComplexBridge")
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }
   typeCode = kBridgeTypeCode;

   getString("Controller", "Vendor", vendor, status);
   getString("Controller", "Model", model, status);
   if (status.isFatal())
      return;

   std::string flag;
   getString("Controller", "RequireUserID", flag, status);
   if (!forgiveMissing(status))
   {
      if (status.isFatal())
         return;
      const tFlag value = flagOf(flag);
      if (value == kFlagOther)
      {
         ZQ_SET_CODE(&status, kZqDtErrBadValue);
         return;
      }
      requireUserId = value == kFlagYes;
   }

   getString("Controller", "Integrated", flag, status);
   if (!forgiveMissing(status))
   {
      if (status.isFatal())
         return;
      const tFlag value = flagOf(flag);
      if (value == kFlagOther)
      {
         ZQ_SET_CODE(&status, kZqDtErrBadValue);
         return;
      }
      integrated = value == kFlagYes;
   }

   getStringList("Controller", "PossibleLinkTypes", possibleLinkTypes, status);
   parseComponents(type.c_str(), status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
