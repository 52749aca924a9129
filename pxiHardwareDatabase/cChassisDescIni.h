// A chassis description file of the PXI standard's chassis description folder.
// Section and key names match without regard to case in these files.
#pragma once
#include "pxiHardwareDatabase/iPxiDeviceIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cChassisDescIni : public iPxiDeviceIni
{
public:
   cChassisDescIni();

   // "Vendor" and "Model" of section "Chassis"; a missing one records -313322.
   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;
   // Notes whether "Chassis" has "StarSystemTimingSetList"; vendor and model are
   // not checked here.
   void parse(tStatusRecord& status) override;
   bool usesCaseSensitiveNames() override;

   bool getHasStarSystemTiming() const { return hasStarSystemTiming; }

private:
   bool hasStarSystemTiming;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
