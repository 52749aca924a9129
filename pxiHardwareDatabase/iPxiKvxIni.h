// The common base of the KVX link module descriptions built from PCI bridges
// (PXI remote controllers and upstream KVX modules): vendor, model, possible
// link types and the tree of the module's PCI functions.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cKvxComponentNode.h"
#include "pxiHardwareDatabase/iPxiDeviceIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class iPxiKvxIni : public iPxiDeviceIni
{
public:
   ~iPxiKvxIni() override;

   void getVendor(std::string& vendor, tStatusRecord& status) override;
   void getModel(std::string& model, tStatusRecord& status) override;

   const std::vector<std::string>& getPossibleLinkTypes() const { return possibleLinkTypes; }
   // One node per entry of the module's "FunctionList"; a repeated number
   // repeats the same node.
   const cKvxComponentNode::tNodeList& getComponents() const { return components; }

protected:
   // Reads "FunctionList" of `section` and appends one component node per
   // number, from the sections "Function" + number (device 0).
   void parseComponents(const char* section, tStatusRecord& status);

   // Destroyed in reverse order: the component nodes first, then the lists.
   std::string vendor;
   std::string model;
   std::vector<std::string> possibleLinkTypes;
   cKvxComponentNode::tNodeList components;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
