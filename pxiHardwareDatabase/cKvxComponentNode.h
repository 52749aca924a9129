// One PCI function inside a KVX link module, read from a section of the
// module's description file: its device and function numbers, its PCI ids and,
// for an internal bridge, the functions behind it as child nodes.
//
// Section names: the functions of device d behind the bridge described in
// section S are listed by "FunctionList" of section S + "Device" + d, and
// function f of them is described in section S + "Device" + d + "Function" + f.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {
class iIniFile;
}

namespace nZqKvxManagerPxiPlugin_15_0 {

class cKvxComponentNode
{
public:
   enum tKind : uint32_t
   {
      kNone = 0,
      kInternalBridge = 1,
      kExternalBridge = 2,
      kDevice = 3,
   };

   cKvxComponentNode();
   virtual ~cKvxComponentNode();
   cKvxComponentNode(const cKvxComponentNode&) = delete;
   cKvxComponentNode& operator=(const cKvxComponentNode&) = delete;

   // Fills the node from `section` of the file. Codes: -313320 for a "Type"
   // that is not InternalBridge, ExternalBridge or Device and for a code above
   // 0xFFFF; -313322 for a missing key; -52000 when memory runs out. Children
   // appended before a failure stay.
   void parse(nZqPxiDriverTools_1_0::iIniFile& ini, const std::string& section, uint16_t device,
              uint16_t function, tStatusRecord& status);

   uint16_t getDevice() const { return device; }
   uint16_t getFunction() const { return function; }
   uint16_t getManufCode() const { return manufCode; }
   uint16_t getModelCode() const { return modelCode; }
   uint16_t getSubsystemManufCode() const { return subsystemManufCode; }
   uint16_t getSubsystemModelCode() const { return subsystemModelCode; }
   bool getHasSubsystemIds() const { return hasSubsystemIds; }
   uint32_t getKind() const { return kind; }
   const std::vector<std::unique_ptr<cKvxComponentNode>>& getChildren() const { return children; }

   // Builds one node per number of `functions` from the sections `prefix` +
   // "Function" + number, with device number `deviceNumber`, and appends them
   // to `nodes`; stops at the first node that fails (it is not appended).
   static void parseFunctions(nZqPxiDriverTools_1_0::iIniFile& ini, const std::string& prefix,
                              uint16_t deviceNumber, const std::vector<int32_t>& functions,
                              std::vector<std::unique_ptr<cKvxComponentNode>>& nodes,
                              tStatusRecord& status);

private:
   uint16_t device;
   uint16_t function;
   uint16_t manufCode;
   uint16_t modelCode;
   uint16_t subsystemManufCode;
   uint16_t subsystemModelCode;
   bool hasSubsystemIds;
   uint32_t kind;
   std::vector<std::unique_ptr<cKvxComponentNode>> children;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
