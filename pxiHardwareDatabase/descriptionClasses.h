// The description class the database makes for each type code, in one place:
// the database manager makes its objects through it, and tools that judge a
// file as the database would make theirs through it too, so that the two cannot
// disagree on which class reads which kind of file.
#pragma once
#include <cstdint>

#include "pxiHardwareDatabase/cChassisDescIni.h"
#include "pxiHardwareDatabase/cPxi1EmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxi1RemoteControllerIni.h"
#include "pxiHardwareDatabase/cPxiUpstreamKvxIni.h"
#include "pxiHardwareDatabase/cPxieChassisDriverDescIni.h"
#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace descriptionClasses {

// Calls `maker.template make<C>()` with the description class C of the type.
// False, with nothing made, for a type no object can be made for
// (kPxieSystemModule names a group; codes outside the table). Whatever the
// maker throws passes through.
template <class tMaker>
bool makeForType(int32_t type, tMaker& maker)
{
   switch (type)
   {
   case kPxi1EmbeddedController:
      maker.template make<cPxi1EmbeddedControllerIni>();
      return true;
   case kPxi1RemoteControllerNoUserId:
   case kPxi1RemoteControllerUserId:
   case kPxi1RemoteController:
      maker.template make<cPxi1RemoteControllerIni>();
      return true;
   case kPxieChassis:
      maker.template make<cPxieChassisDriverDescIni>();
      return true;
   case kUpstreamKvxPxi1:
   case kUpstreamKvxPxie:
   case kUpstreamKvxOther:
   case kUpstreamKvx:
      maker.template make<cPxiUpstreamKvxIni>();
      return true;
   case kPxieEmbeddedController:
      maker.template make<cPxieEmbeddedControllerIni>();
      return true;
   case kPxieRemoteController:
      maker.template make<cPxieRemoteControllerIni>();
      return true;
   case kChassisDescStarTiming:
   case kChassisDescNoStarTiming:
      maker.template make<cChassisDescIni>();
      return true;
   default:
      return false;
   }
}

}  // namespace descriptionClasses
}  // namespace nZqKvxManagerPxiPlugin_15_0
