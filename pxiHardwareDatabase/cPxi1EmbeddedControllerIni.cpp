#include "pxiHardwareDatabase/cPxi1EmbeddedControllerIni.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "pxiHardwareDatabase/descriptionReading.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using namespace descriptionReading;

namespace {

template <class T>
void copyOut(T& out, const T& field, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = field;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace

cPxi1EmbeddedControllerIni::cPxi1EmbeddedControllerIni() : isUnknownController(false)
{
   std::memset(idselMap, kIdselUnset, sizeof idselMap);
}

void cPxi1EmbeddedControllerIni::getVendor(std::string& out, tStatusRecord& status)
{
   copyOut(out, vendor, status);
}

void cPxi1EmbeddedControllerIni::getModel(std::string& out, tStatusRecord& status)
{
   copyOut(out, model, status);
}

void cPxi1EmbeddedControllerIni::getSupportedNonBackplaneInterfaces(
   std::vector<std::string>& interfaces, tStatusRecord& status)
{
   copyOut(interfaces, supportedNonBackplaneInterfaces, status);
}

bool cPxi1EmbeddedControllerIni::supportsSysMon()
{
   tStatusRecord own;
   uint32_t value = 0;
   getUInt("Controller", "SupportsSysMon", value, own);
   return own.code != kZqDtErrNotFound && value != 0;
}

void cPxi1EmbeddedControllerIni::supportsTempCrc(bool& supported, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   uint32_t value = 0;
   getUInt("SysMon", "SupportsTempCRC", value, status);
   if (status.isNotFatal())
      supported = value != 0;
}

void cPxi1EmbeddedControllerIni::getCpuName(std::string& name, tStatusRecord& status)
{
   getString("SysMon", "CpuName", name, status);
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

   // Optional texts: a missing key leaves the field empty, any other failure
   // ends the parse.
   tStatusRecord scratch;
   getString("Controller", "SMBIOSProduct", smbiosProduct, scratch);
   if (!forgiveMissing(scratch) && scratch.isFatal())
   {
      mergeRecord(&status, &scratch);
      return;
   }
   getString("Controller", "SMBIOSProductExact", smbiosProductExact, scratch);
   if (!forgiveMissing(scratch) && scratch.isFatal())
   {
      mergeRecord(&status, &scratch);
      return;
   }
   getStringList("Controller", "InconclusiveProductNames", inconclusiveProductNames, scratch);
   if (!forgiveMissing(scratch) && scratch.isFatal())
   {
      mergeRecord(&status, &scratch);
      return;
   }
   std::string unknown;
   getString("Controller", "IsUnknownController", unknown, scratch);
   if (!forgiveMissing(scratch) && scratch.isFatal())
   {
      mergeRecord(&status, &scratch);
      return;
   }
   isUnknownController = unknown == "Yes";

   pciSlotPath.fromText(slotPathText.c_str(), status);
   if (status.isFatal())
      return;

   getStringList("Controller", "SupportedNonBackplaneInterfaces",
                 supportedNonBackplaneInterfaces, status);
   forgiveMissing(status);
   if (status.isFatal())
      return;

   std::vector<int32_t> idsels;
   getIntList("Embedded", "IDSELList", idsels, scratch);
   if (forgiveMissing(scratch))
      idsels.clear();
   else if (scratch.isFatal())
   {
      mergeRecord(&status, &scratch);
      return;
   }
   std::memset(idselMap, kIdselUnset, sizeof idselMap);
   for (const int32_t n : idsels)
   {
      if (n < 0 || static_cast<size_t>(n) >= kIdselCount)
      {
         // The map has room for IDSEL numbers 0 to 31 only.
         ZQ_SET_CODE(&status, kZqDtErrBadValue);
         return;
      }
      char key[17];
      std::snprintf(key, sizeof key, "IDSEL%d", static_cast<int>(n));
      int32_t value = 0;
      getInt("Embedded", key, value, scratch);
      if (forgiveMissing(scratch))
         continue;  // listed without a value: stays unset
      if (scratch.isFatal())
      {
         mergeRecord(&status, &scratch);
         return;
      }
      idselMap[n] = static_cast<uint8_t>(value & 0xFF);
   }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
