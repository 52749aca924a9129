// The PXI system description as the device cache asks it: the slot-1 devices of
// every chassis, and the chassis and slot of a PCI address. Keeps no state: each
// call loads the query library, opens a session, asks, and closes and unloads
// everything before it returns.
#pragma once
#include "source/interfaces/iSystemDescriptionAccessor.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cSystemDescriptionAccessor : public iSystemDescriptionAccessor
{
public:
   cSystemDescriptionAccessor();
   ~cSystemDescriptionAccessor() override;

   // Raises kKvxManErrUnidentified when the description does not know the
   // address, kKvxManErrSoftwareFault for every other failure of the query
   // library (a missing "zqqpxi.dll" included). The chassis number may already be
   // written when reading the slot number fails.
   void getChassisAndSlot(const tPciAddress& address, uint32_t& chassis, uint32_t& slot) override;
   // Appends, in the library's order, the first device of slot 1 of every chassis
   // that has one. Failures are raised as the library or the loader reported them,
   // and leave `out` as it was.
   void getSystemSlotDevices(std::vector<tSystemSlotDevice>& out) override;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
