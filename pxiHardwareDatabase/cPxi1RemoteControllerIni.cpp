/*
 * Reads a remote controller description from its "Controller" section: parse checks the type
 * first, then takes the vendor, the model, two flags and the link types, and ends with the
 * components. The steps share one status, and a refusal leaves the fields read before it filled
 * in.
 */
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
   // Both accepted types get the same code, so getTypeCode cannot tell a ComplexBridge file from a
   // Bridge file.
   typeCode = kBridgeTypeCode;

   getString("Controller", "Vendor", vendor, status);
   getString("Controller", "Model", model, status);
   if (status.isFatal())
      return;

   if (!readOptionalFlag(*this, "Controller", "RequireUserID", requireUserId, status))
   {
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
      return;
   }
   if (!readOptionalFlag(*this, "Controller", "Integrated", integrated, status))
   {
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
      return;
   }

   getStringList("Controller", "PossibleLinkTypes", possibleLinkTypes, status);
   parseComponents(type.c_str(), status);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
