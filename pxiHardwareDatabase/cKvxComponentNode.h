// One PCI function inside a KVX link module, read from a section of the
// module's description file: its device and function numbers, its PCI ids and,
// for an internal bridge, the functions behind it as child nodes.
//
// Section names: the functions of device d behind the bridge described in
// section S are listed by "FunctionList" of section S + "Device" + d, and
// function f of them is described in section S + "Device" + d + "Function" + f.
//
// A number listed twice names the same section twice, and so the same node:
// each entry of a list stands for a node, but a repeated entry shares the node
// (and, in "DeviceList", the list of functions) that its first occurrence
// built. Reading a file is then linear in its size, however often a list
// repeats a number; the tree seen through the entries is the one the lists
// spell out. Nodes are immutable once read.
#pragma once
#include <cstddef>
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

   // Nodes in list order; an entry may share its node with an earlier one.
   typedef std::shared_ptr<const cKvxComponentNode> tNodeRef;
   typedef std::vector<tNodeRef> tNodeList;
   // The functions of one device behind an internal bridge, in the order of
   // the device's "FunctionList".
   typedef std::shared_ptr<const tNodeList> tDeviceFunctions;

   // The deepest nesting read: a node at this level sits behind one less
   // internal bridge inside the module. Every bridge opens a PCI bus of its
   // own and a PCI hierarchy has 256 bus numbers, so no real module nests
   // deeper; a deeper tree is refused with -313320.
   static constexpr unsigned kMaxLevels = 256;

   cKvxComponentNode();
   virtual ~cKvxComponentNode();
   cKvxComponentNode(const cKvxComponentNode&) = delete;
   cKvxComponentNode& operator=(const cKvxComponentNode&) = delete;

   // Fills the node from `section` of the file, as a top-level component.
   // Codes: -313320 for a "Type" that is not InternalBridge, ExternalBridge or
   // Device, for a code above 0xFFFF and for a tree nested deeper than
   // kMaxLevels; -313322 for a missing key; -52000 when memory runs out.
   // Children appended before a failure stay.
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

   // One list of functions per entry of "DeviceList", in its order (an
   // internal bridge's only; empty for the other kinds).
   const std::vector<tDeviceFunctions>& getChildGroups() const { return children; }
   // The children in order: the functions of every "DeviceList" entry in turn.
   size_t getChildCount() const;
   // Child `index` (below getChildCount) of that order.
   const cKvxComponentNode& getChild(size_t index) const;

   // Builds one node per number of `functions` from the sections `prefix` +
   // "Function" + number, with device number `deviceNumber`, and appends them
   // to `nodes` as top-level components; stops at the first node that fails
   // (it is not appended).
   static void parseFunctions(nZqPxiDriverTools_1_0::iIniFile& ini, const std::string& prefix,
                              uint16_t deviceNumber, const std::vector<int32_t>& functions,
                              tNodeList& nodes, tStatusRecord& status);

private:
   // `level`: 1 for a top-level component, one more per bridge above it.
   void parseAt(nZqPxiDriverTools_1_0::iIniFile& ini, const std::string& section,
                uint16_t device, uint16_t function, unsigned level, tStatusRecord& status);
   static void parseFunctionsAt(nZqPxiDriverTools_1_0::iIniFile& ini, const std::string& prefix,
                                uint16_t deviceNumber, const std::vector<int32_t>& functions,
                                tNodeList& nodes, unsigned level, tStatusRecord& status);

   uint16_t device;
   uint16_t function;
   uint16_t manufCode;
   uint16_t modelCode;
   uint16_t subsystemManufCode;
   uint16_t subsystemModelCode;
   bool hasSubsystemIds;
   uint32_t kind;
   std::vector<tDeviceFunctions> children;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
