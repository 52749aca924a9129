// The PCI bridge driver as the plug-in sees it: one session, the bridges of the
// PCI hierarchy, their slot paths and attributes.
//
// Every failing driver status is raised as a zqerr::Exception (error constant
// "l_MacroStatus", the driver's code); success and warnings return normally.
// The four single lookups report "nothing found" as kNoBridge in their out
// parameter. CloseSession and CloseBridge never raise.
#pragma once
#include <cstdint>
#include <vector>

#include "pxidrivertools/slotpath/cSlotPath.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

// Driver ids meaning "none".
constexpr uint32_t kNoSession = 0xFFFFFFFF;
constexpr uint32_t kNoBridge = 0xFFFFFFFF;

class iPciBrdWrapper_ex
{
public:
   virtual ~iPciBrdWrapper_ex() = default;

   // Closes a session that is open, then opens a new one.
   virtual void OpenSession(uint32_t options) = 0;
   virtual void CloseSession() = 0;
   virtual bool IsSessionOpen() const = 0;

   virtual void FindBridgesByPciIds(uint16_t vendor, uint16_t device, uint16_t subsystemVendor,
                                    uint16_t subsystemDevice, std::vector<uint32_t>& bridges) = 0;
   virtual void FindBridgeByAddress(uint8_t bus, uint8_t device, uint8_t function,
                                    uint32_t& bridge) = 0;
   virtual void FindBridgeBySlotPath(const nZqPxiDriverTools_1_0::cSlotPath& path,
                                     uint32_t& bridge) = 0;
   // The bridge that leads to `bus`.
   virtual void FindParentBridgeForBus(uint8_t bus, uint32_t& bridge) = 0;
   virtual void GetBridgeParent(uint32_t bridge, uint32_t& parent) = 0;
   virtual void GetBridgeChildren(uint32_t bridge, std::vector<uint32_t>& children) = 0;
   virtual void GetBusChildren(uint8_t bus, std::vector<uint32_t>& children) = 0;
   virtual void GetRootBuses(std::vector<uint8_t>& buses) = 0;
   // `device` and `function` may be null.
   virtual void GetBridgeAddress(uint32_t bridge, uint8_t* bus, uint8_t* device,
                                 uint8_t* function) = 0;
   virtual void GetBridgeSlotPath(uint32_t bridge, nZqPxiDriverTools_1_0::cSlotPath& path) = 0;
   virtual void GetBridgeIds(uint32_t bridge, uint16_t* vendor, uint16_t* device,
                             uint16_t* subsystemVendor, uint16_t* subsystemDevice) = 0;
   virtual void SetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t value) = 0;
   virtual void GetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t* value) = 0;
   virtual void OpenBridge(uint32_t bridge) = 0;
   // The driver's status, never raised.
   virtual int32_t CloseBridge(uint32_t bridge) = 0;
   virtual void EepromUpdate(uint32_t bridge, uint16_t a, uint16_t b, uint32_t c, uint32_t d,
                             uint32_t e, void* data) = 0;
};

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
