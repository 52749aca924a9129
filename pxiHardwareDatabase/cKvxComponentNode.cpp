/*
 * Builds a tree of PCI functions from the sections of a description file by mutual recursion.
 * parseAt reads one section and, for an internal bridge, has parseFunctionsAt read the functions
 * of each listed device; that calls parseAt again for each function not yet read. One status
 * record runs through all calls, and the first fatal error in it ends the reading at every level.
 * The children are kept as one list per device entry, which getChildCount and getChild present as
 * a single sequence.
 */
#include "pxiHardwareDatabase/cKvxComponentNode.h"

#include <map>
#include <new>
#include <stdexcept>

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
   // A failed read also returns true, so that the caller does not replace the reader's own error
   // code with -313320. Callers therefore have to test the status after a true result.
   if (status.isFatal())
      return true;
   // Both values are tested before either is stored, so the outputs change together or not at all.
   // 0xFFFF passes, 0x10000 does not.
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

size_t cKvxComponentNode::getChildCount() const
{
   size_t count = 0;
   // A list shared by repeated entries counts once per entry: "DeviceList" 1,1 with two functions
   // on device 1 gives 4.
   for (const tDeviceFunctions& functions : children)
      count += functions->size();
   return count;
}

const cKvxComponentNode& cKvxComponentNode::getChild(size_t index) const
{
   for (const tDeviceFunctions& functions : children)
   {
      // With groups of 2 and 3 functions, index 3 passes the first group, becomes 1 and selects
      // the second function of the second group. An empty group is passed over without changing
      // the index.
      if (index < functions->size())
         return *(*functions)[index];
      index -= functions->size();
   }
   throw std::out_of_range("cKvxComponentNode::getChild");
}

void cKvxComponentNode::parseFunctions(iIniFile& ini, const std::string& prefix,
                                       uint16_t deviceNumber, const std::vector<int32_t>& functions,
                                       tNodeList& nodes, tStatusRecord& status)
{
   parseFunctionsAt(ini, prefix, deviceNumber, functions, nodes, 1, status);
}

void cKvxComponentNode::parseFunctionsAt(iIniFile& ini, const std::string& prefix,
                                         uint16_t deviceNumber,
                                         const std::vector<int32_t>& functions, tNodeList& nodes,
                                         unsigned level, tStatusRecord& status)
{
   // An empty list returns before the level test, so a bridge on the deepest level is accepted as
   // long as no functions are listed behind it.
   if (status.isFatal() || functions.empty())
      return;
   // This bounds the recursion, and with it the stack a deeply nested file can use: level 256 is
   // read, level 257 is refused.
   if (level > kMaxLevels)
   {
      ZQ_SET_CODE(&status, kZqDtErrReadFailed);
      return;
   }
   try
   {
      // A number listed again names the same section: its node is read once.
      std::map<int32_t, tNodeRef> read;
      // For the list 0,1,0 two nodes are built, and the third entry points to the first node.
      for (const int32_t number : functions)
      {
         const auto known = read.find(number);
         if (known != read.end())
         {
            nodes.push_back(known->second);
            continue;
         }
         const std::string section = prefix + "Function" + std::to_string(number);
         std::shared_ptr<cKvxComponentNode> node = std::make_shared<cKvxComponentNode>();
         // The node is filled before it is appended, so a node that failed halfway never shows up
         // in the caller's list. The level is passed on unchanged; parseAt raises it when it goes
         // behind a bridge.
         node->parseAt(ini, section, deviceNumber, static_cast<uint16_t>(number), level, status);
         if (status.isFatal())
            return;  // the node is destroyed
         // The map takes its copy first. The next line moves the pointer away, and in the other
         // order the map would hold null for later repeats.
         read.emplace(number, node);
         nodes.push_back(std::move(node));
      }
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

void cKvxComponentNode::parse(iIniFile& ini, const std::string& section, uint16_t deviceNumber,
                              uint16_t functionNumber, tStatusRecord& status)
{
   parseAt(ini, section, deviceNumber, functionNumber, 1, status);
}

void cKvxComponentNode::parseAt(iIniFile& ini, const std::string& section, uint16_t deviceNumber,
                                uint16_t functionNumber, unsigned level, tStatusRecord& status)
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
   // The names are compared exactly, including case. An unknown type leaves the kind at kNone.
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

   // The manufacturer key alone decides whether the pair is expected: once it is present, a
   // missing "SubsystemModelCode" is an error. Without it both codes stay 0 and the flag false.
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
      // Set after both codes are stored, so a true flag means that both are valid.
      hasSubsystemIds = true;
   }
   if (kind != kInternalBridge)
      return;  // "DeviceList" counts for internal bridges only

   std::vector<int32_t> deviceNumbers;
   ini.getIntList(name, "DeviceList", deviceNumbers, status);
   if (status.isFatal())
      return;
   try
   {
      // A device listed again has the same "FunctionList": its functions are
      // read once and its later entries share them.
      std::map<int32_t, tDeviceFunctions> read;
      for (const int32_t number : deviceNumbers)
      {
         const auto known = read.find(number);
         if (known != read.end())
         {
            children.push_back(known->second);
            continue;
         }
         // For section "A" with device 3 in its list, the functions are listed in "ADevice3" and
         // function 0 is described in "ADevice3Function0", which in turn is the prefix for
         // anything behind it.
         const std::string deviceSection = section + "Device" + std::to_string(number);
         std::vector<int32_t> functionNumbers;
         ini.getIntList(deviceSection.c_str(), "FunctionList", functionNumbers, status);
         if (status.isFatal())
            return;
         // In the children before it is filled, so that the functions read
         // before a failure stay.
         const std::shared_ptr<tNodeList> functions = std::make_shared<tNodeList>();
         // The children see the list as const, while this local pointer can still change it. Both
         // refer to one object, so functions appended below appear in the tree at once.
         children.push_back(functions);
         read.emplace(number, functions);
         parseFunctionsAt(ini, deviceSection, static_cast<uint16_t>(number), functionNumbers,
                          *functions, level + 1, status);
         if (status.isFatal())
            return;
      }
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
