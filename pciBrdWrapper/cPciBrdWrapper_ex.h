// The PCI bridge driver wrapper: one driver session over the loaded driver
// library, with every failing status raised, the size-query protocol of lists
// and texts run, and slot paths converted to and from the driver's text.
//
// The creator checks the status given to the constructor and raises it when it
// holds an error: the library or an entry point could not be loaded.
#pragma once
#include "pciBrdWrapper/cPciBrdDynLib.h"
#include "pciBrdWrapper/iPciBrdWrapper_ex.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

class cPciBrdWrapper_ex : public iPciBrdWrapper_ex
{
public:
   // No session open; the driver library "zqpcibrd.dll" is loaded into `status`.
   explicit cPciBrdWrapper_ex(tStatus& status);
   // The same with a library name or path of the caller's choosing (UTF-8).
   cPciBrdWrapper_ex(const char* libraryName, tStatus& status);
   // Closes an open session, then unloads the library.
   ~cPciBrdWrapper_ex() override;
   cPciBrdWrapper_ex(const cPciBrdWrapper_ex&) = delete;
   cPciBrdWrapper_ex& operator=(const cPciBrdWrapper_ex&) = delete;

   void OpenSession(uint32_t options) override;
   void CloseSession() override;
   // What the driver said to the last close of a session (0 before any).
   int32_t getCloseStatus() const { return _closeStatus; }
   bool IsSessionOpen() const override;

   void FindBridgesByPciIds(uint16_t vendor, uint16_t device, uint16_t subsystemVendor,
                            uint16_t subsystemDevice, std::vector<uint32_t>& bridges) override;
   void FindBridgeByAddress(uint8_t bus, uint8_t device, uint8_t function,
                            uint32_t& bridge) override;
   void FindBridgeBySlotPath(const nZqPxiDriverTools_1_0::cSlotPath& path,
                             uint32_t& bridge) override;
   void FindParentBridgeForBus(uint8_t bus, uint32_t& bridge) override;
   void GetBridgeParent(uint32_t bridge, uint32_t& parent) override;
   void GetBridgeChildren(uint32_t bridge, std::vector<uint32_t>& children) override;
   void GetBusChildren(uint8_t bus, std::vector<uint32_t>& children) override;
   void GetRootBuses(std::vector<uint8_t>& buses) override;
   void GetBridgeAddress(uint32_t bridge, uint8_t* bus, uint8_t* device,
                         uint8_t* function) override;
   void GetBridgeSlotPath(uint32_t bridge, nZqPxiDriverTools_1_0::cSlotPath& path) override;
   void GetBridgeIds(uint32_t bridge, uint16_t* vendor, uint16_t* device,
                     uint16_t* subsystemVendor, uint16_t* subsystemDevice) override;
   void SetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t value) override;
   void GetAttributeU32(uint32_t bridge, uint32_t attribute, uint32_t* value) override;
   void OpenBridge(uint32_t bridge) override;
   int32_t CloseBridge(uint32_t bridge) override;
   void EepromUpdate(uint32_t bridge, uint16_t a, uint16_t b, uint32_t c, uint32_t d,
                     uint32_t e, void* data) override;

   uint32_t getSessionId() const { return _sessionId; }
   cPciBrdDynLib& getDynLib() { return _dynLib; }

private:
   void closeOpenSession();

   uint32_t _sessionId = kNoSession;
   bool _sessionOpen = false;
   cPciBrdDynLib _dynLib;
   int32_t _closeStatus = 0;
};

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
