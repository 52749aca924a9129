#include "pxiHardwareDatabase/cKvxComponentNode.h"

#include <new>

#include "pxidrivertools/inifile/iIniFile.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using nZqPxiDriverTools_1_0::iIniFile;

namespace {

constexpr uint32_t kMaxCode = 0xFFFF;

// Reads two hexadecimal PCI codes of `section` and stores them when both read
// and fit 16 bits. False only when one is above 0xFFFF: the caller then
// records -313320.
bool readCodes(iIniFile& ini, const char* section, const char* firstKey, const char* secondKey,
               uint16_t& first, uint16_t& second, tStatusRecord& status)
{
   uint32_t firstValue = 0;
   uint32_t secondValue = 0;
   ini.getHex(section, firstKey, firstValue, status);
   ini.getHex(section, secondKey, secondValue, status);
   if (status.isFatal())
      return true;
   if (firstValue > kMaxCode || secondValue > kMaxCode)
      return false;
   first = static_cast<uint16_t>(firstValue);
   second = static_cast<uint16_t>(secondValue);
   return true;
}

}  // namespace

cKvxComponentNode::cKvxComponentNode()
   : device(0),
     function(0),
     manufCode(0),
     modelCode(0),
     subsystemManufCode(0),
     subsystemModelCode(0),
     hasSubsystemIds(false),
     kind(kNone)
{
}

cKvxComponentNode::~cKvxComponentNode() {}

void cKvxComponentNode::parseFunctions(iIniFile& ini, const std::string& prefix,
                                       uint16_t deviceNumber, const std::vector<int32_t>& functions,
                                       std::vector<std::unique_ptr<cKvxComponentNode>>& nodes,
                                       tStatusRecord& status)
{
   for (const int32_t number : functions)
   {
      if (status.isFatal())
         return;
      std::string section;
      try
      {
         section = prefix + "Function" + std::to_string(number);
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
      std::unique_ptr<cKvxComponentNode> node(new (std::nothrow) cKvxComponentNode);
      if (!node)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
      node->parse(ini, section, deviceNumber, static_cast<uint16_t>(number), status);
      if (status.isFatal())
         return;  // the node is destroyed
      try
      {
         nodes.push_back(std::move(node));
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
   }
}

void cKvxComponentNode::parse(iIniFile& ini, const std::string& section, uint16_t deviceNumber,
                              uint16_t functionNumber, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   const char* name = section.c_str();

   std::string type;
   ini.getString(name, "Type", type, status);
   if (status.isFatal())
      return;
   device = deviceNumber;
   function = functionNumber;
   if (type == "InternalBridge")
      kind = kInternalBridge;
   else if (type == "ExternalBridge")
      kind = kExternalBridge;
   else if (type == "Device")
      kind = kDevice;
   else
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }

   if (!readCodes(ini, name, "ManufCode", "ModelCode", manufCode, modelCode, status))
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }
   if (status.isFatal())
      return;

   if (ini.hasKey(name, "SubsystemManufCode", status))
   {
      if (!readCodes(ini, name, "SubsystemManufCode", "SubsystemModelCode", subsystemManufCode,
                     subsystemModelCode, status))
      {
         ZQ_SET_CODE(&status, kZqDtErrReadFailed);
         return;
      }
      if (status.isFatal())
         return;
      hasSubsystemIds = true;
   }
   if (kind != kInternalBridge)
      return;  // "DeviceList" counts for internal bridges only

   std::vector<int32_t> devices;
   ini.getIntList(name, "DeviceList", devices, status);
   if (status.isFatal())
      return;
   for (const int32_t number : devices)
   {
      std::string deviceSection;
      try
      {
         deviceSection = section + "Device" + std::to_string(number);
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         return;
      }
      std::vector<int32_t> functions;
      ini.getIntList(deviceSection.c_str(), "FunctionList", functions, status);
      if (status.isFatal())
         return;
      parseFunctions(ini, deviceSection, static_cast<uint16_t>(number), functions, children, status);
      if (status.isFatal())
         return;
   }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
