/*
 * Reads an embedded controller's description in one pass of parse and keeps the values in members,
 * which the vendor, model and interface getters copy out; parse has to run before them. Required
 * keys are read on the caller's status, and most optional ones on a scratch record that lets a
 * missing key pass.
 */
#include "pxiHardwareDatabase/cPxi1EmbeddedControllerIni.h"

#include <cstdio>
#include <cstring>

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

cPxi1EmbeddedControllerIni::cPxi1EmbeddedControllerIni() : isUnknownController(false)
{
   // memset writes single bytes, which suits this map because each IDSEL entry is one byte.
   std::memset(idselMap, kIdselUnset, sizeof idselMap);
}

void cPxi1EmbeddedControllerIni::getVendor(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, vendor, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxi1EmbeddedControllerIni::getModel(std::string& out, tStatusRecord& status)
{
   if (!copyOut(out, model, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

void cPxi1EmbeddedControllerIni::getSupportedNonBackplaneInterfaces(
   std::vector<std::string>& interfaces, tStatusRecord& status)
{
   if (!copyOut(interfaces, supportedNonBackplaneInterfaces, status))
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
}

bool cPxi1EmbeddedControllerIni::supportsSysMon()
{
   return sysMonSupportedIn("Controller");
}

void cPxi1EmbeddedControllerIni::parse(tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // A description object read twice starts from its initial values.
   supportedNonBackplaneInterfaces.clear();
   inconclusiveProductNames.clear();
   smbiosProduct.clear();
   smbiosProductExact.clear();
   isUnknownController = false;
   std::string type;
   getString("Controller", "Type", type, status);
   if (status.isFatal())
      return;
   if (type != "Embedded")
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }

   std::string slotPathText;
   getString("Embedded", "PCISlotPath", slotPathText, status);
   getString("Controller", "Vendor", vendor, status);
   getString("Controller", "Model", model, status);
   if (status.isFatal())
      return;

   // Optional keys are read on a scratch status: a missing key leaves the
   // field empty, any other failure goes to the caller and ends the parse.
   tStatusRecord scratch;
   // Returns true only for a fatal error other than a missing key, after merging it into the
   // caller's status. Every use has to return at once on true.
   const auto failed = [&] {
      if (forgiveMissing(scratch) || scratch.isNotFatal())
         return false;
      mergeRecord(&status, &scratch);
      return true;
   };
   getString("Controller", "SMBIOSProduct", smbiosProduct, scratch);
   if (failed())
      return;
   getString("Controller", "SMBIOSProductExact", smbiosProductExact, scratch);
   if (failed())
      return;
   getStringList("Controller", "InconclusiveProductNames", inconclusiveProductNames, scratch);
   if (failed())
      return;
   std::string unknown;
   getString("Controller", "IsUnknownController", unknown, scratch);
   if (failed())
      return;
   // Only the exact text "Yes" sets the flag; a missing key or "yes" leaves it false.
   isUnknownController = unknown == "Yes";

   // The text was read earlier but is converted only here, so a failure in the optional keys above
   // is reported before a malformed path.
   pciSlotPath.fromText(slotPathText.c_str(), status);
   if (status.isFatal())
      return;

   getStringList("Controller", "SupportedNonBackplaneInterfaces",
                 supportedNonBackplaneInterfaces, status);
   // The status was not fatal before this read, so the only missing key that can be forgiven here
   // is this one.
   forgiveMissing(status);
   if (status.isFatal())
      return;

   std::vector<int32_t> idsels;  // stays empty when "IDSELList" is missing
   getIntList("Embedded", "IDSELList", idsels, scratch);
   if (failed())
      return;
   std::memset(idselMap, kIdselUnset, sizeof idselMap);
   for (const int32_t n : idsels)
   {
      // An entry of 32 ends the parse, and values stored for earlier entries remain in the map.
      if (n < 0 || static_cast<size_t>(n) >= kIdselCount)
      {
         // The map has room for IDSEL numbers 0 to 31 only.
         ZQ_SET_CODE(&status, kZqDtErrBadValue);
         return;
      }
      char key[17];
      // With n at most 31 the longest key is "IDSEL31", which fits the buffer with its terminator.
      std::snprintf(key, sizeof key, "IDSEL%d", static_cast<int>(n));
      int32_t value = 0;
      getInt("Embedded", key, value, scratch);
      // Asked separately because failed() also answers false for a missing key, and the initial 0
      // would then be stored as if the file had given it.
      if (forgiveMissing(scratch))
         continue;  // listed without a value: stays unset
      if (failed())
         return;
      // Only the low eight bits are kept: 261 is stored as 5.
      idselMap[n] = static_cast<uint8_t>(value & 0xFF);
   }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
