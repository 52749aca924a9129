// The description of a PXI embedded controller (folder "Controllers" of the
// hardware descriptions, "Type" Embedded).
#pragma once
#include <cstdint>

#include "pxiHardwareDatabase/iPxiEmbeddedControllerIni.h"
#include "pxidrivertools/slotpath/cSlotPath.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxi1EmbeddedControllerIni : public iPxiEmbeddedControllerIni
{
public:
   static constexpr size_t kIdselCount = 32;  // IDSEL numbers 0 to 31
   static constexpr uint8_t kIdselUnset = 0xFF;

   cPxi1EmbeddedControllerIni();

   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;
   // True for a present, non-zero "SupportsSysMon" of section "Controller".
   bool supportsSysMon() override;
   // Refuses files of another "Type" with -313320; an "IDSELList" number
   // outside 0 to 31 records -313323.
   void parse(tStatusRecord& status) override;
   void getSupportedNonBackplaneInterfaces(std::vector<std::string>& interfaces,
                                           tStatusRecord& status) override;

   const nZqPxiDriverTools_1_0::cSlotPath& getPciSlotPath() const { return pciSlotPath; }
   const std::string& getSmbiosProduct() const { return smbiosProduct; }
   const std::string& getSmbiosProductExact() const { return smbiosProductExact; }
   const std::vector<std::string>& getInconclusiveProductNames() const
   {
      return inconclusiveProductNames;
   }
   bool getIsUnknownController() const { return isUnknownController; }
   // The low byte of "IDSEL<n>", or kIdselUnset for a number not listed (or
   // listed without its key); kIdselUnset for n out of range.
   uint8_t getIdsel(size_t n) const { return n < kIdselCount ? idselMap[n] : kIdselUnset; }

private:
   std::string vendor;
   std::string model;
   nZqPxiDriverTools_1_0::cSlotPath pciSlotPath;
   std::vector<std::string> supportedNonBackplaneInterfaces;
   std::string smbiosProduct;
   std::string smbiosProductExact;
   std::vector<std::string> inconclusiveProductNames;
   bool isUnknownController;
   uint8_t idselMap[kIdselCount];
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
