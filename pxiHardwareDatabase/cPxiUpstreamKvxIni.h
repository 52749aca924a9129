// The description of an upstream KVX module ("UpstreamKVX\"): the host side of
// a KVX link, with its interface to the host and the tree of its PCI functions.
#pragma once
#include <cstdint>
#include <string>

#include "pxiHardwareDatabase/iPxiKvxIni.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

class cPxiUpstreamKvxIni : public iPxiKvxIni
{
public:
   cPxiUpstreamKvxIni();

   // -313323 for "DownstreamImplicit" or "IsController" neither "No" nor "Yes";
   // the codes of the component nodes.
   void parse(tStatusRecord& status) override;

   bool getDownstreamImplicit() const { return downstreamImplicit; }
   bool getIsController() const { return isController; }
   // The ids of the first component that has both subsystem codes non-zero;
   // 0 when none has.
   uint16_t getSubsystemVendorId() const { return subsystemVendorId; }
   uint16_t getSubsystemDeviceId() const { return subsystemDeviceId; }
   const std::string& getInterfaceToHost() const { return interfaceToHost; }
   // "TopologyDepth" for a module whose interface to the host is PXI1, else 0.
   int32_t getTopologyDepth() const { return topologyDepth; }
   const std::string& getOrderablePartNumber() const { return orderablePartNumber; }
   const std::string& getDownstreamPortId() const { return downstreamPortId; }

private:
   bool downstreamImplicit;
   bool isController;
   uint16_t subsystemVendorId;
   uint16_t subsystemDeviceId;
   std::string interfaceToHost;
   int32_t topologyDepth;
   std::string orderablePartNumber;
   std::string downstreamPortId;
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
