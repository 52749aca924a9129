// The description of a PXI remote controller: a KVX link module of the PXI
// generation ("Hardware Descriptions\Controllers\", "Type" Bridge or
// ComplexBridge). The "Type" value also names the section that lists the
// module's functions.
#pragma once
#include <cstdint>

#include "pxiHardwareDatabase/iPxiKvxIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxi1RemoteControllerIni : public iPxiKvxIni
{
public:
   cPxi1RemoteControllerIni();

   // -313320 for another "Type", -313323 for "RequireUserID" or "Integrated"
   // neither "No" nor "Yes".
   void parse(tStatusRecord& status) override;

   uint32_t getTypeCode() const { return typeCode; }
   bool getRequireUserId() const { return requireUserId; }
   bool isIntegrated() const { return integrated; }

private:
   uint32_t typeCode;  // 0 until "Type" is accepted, then 2
   bool requireUserId;
   bool integrated;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
