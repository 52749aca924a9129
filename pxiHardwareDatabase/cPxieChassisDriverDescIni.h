// The driver description of a PXIe chassis ("PXIe Chassis\" below the resource
// manager's folder). A file without "Vendor" or "Model" in "Chassis" does not
// parse.
#pragma once
#include "pxiHardwareDatabase/iPxiDeviceIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxieChassisDriverDescIni : public iPxiDeviceIni
{
public:
   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;
   // True for a present, non-zero "SupportsSysMon"; records nothing anywhere.
   bool supportsSysMon() override;
   void parse(tStatusRecord& status) override;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
