// The description of a PXIe embedded controller ("PXIe System Modules\",
// "ModuleStyle" Embedded).
#pragma once
#include "pxiHardwareDatabase/iPxiEmbeddedControllerIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxieEmbeddedControllerIni : public iPxiEmbeddedControllerIni
{
public:
   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;
   // True for a present, non-zero "SupportsSysMon" of section "ModuleId".
   bool supportsSysMon() override;
   // Refuses files of another "ModuleStyle" with -313320.
   void parse(tStatusRecord& status) override;
   void getSupportedNonBackplaneInterfaces(std::vector<std::string>& interfaces,
                                           tStatusRecord& status) override;

private:
   std::string vendor;
   std::string model;
   std::vector<std::string> supportedNonBackplaneInterfaces;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
