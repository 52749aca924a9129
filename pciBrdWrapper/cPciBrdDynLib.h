// The PCI bridge driver library "zqpcibrd.dll", loaded at run time: its 18 entry
// points and one forwarder per entry point that returns the driver's status
// unchanged.
//
// Loading and resolution failures stay in the status object given to the
// constructor (-52005 with the loader's description, or -313008 when an entry
// point is missing although the resolver reported nothing); nothing here raises.
// A forwarder whose entry point is not resolved returns -313008 without calling
// anything, except CloseSession and CloseBridge, which return 0.
#pragma once
#include <windows.h>

#include <cstdint>

#include "pxidrivertools/slotpath/cSlotPath.h"
#include "zqerr/tStatus.h"

namespace nZqKvxManagerPxiPlugin_15_0 {
namespace nZqPciBrdWrapper_15_0 {

class cPciBrdDynLib
{
public:
   static constexpr const char* kLibraryName = "zqpcibrd.dll";

   // Loads "zqpcibrd.dll" and resolves its entry points, unless the status
   // already holds an error.
   explicit cPciBrdDynLib(tStatus& status);
   // The same with a library name or path of the caller's choosing (UTF-8).
   cPciBrdDynLib(const char* libraryName, tStatus& status);
   // Unloads the library.
   virtual ~cPciBrdDynLib();
   cPciBrdDynLib(const cPciBrdDynLib&) = delete;
   cPciBrdDynLib& operator=(const cPciBrdDynLib&) = delete;

   virtual int32_t OpenSession(uint32_t options, uint32_t* session);
   virtual int32_t CloseSession(uint32_t session);
   virtual int32_t FindBridgesByPciIds(uint32_t session, uint16_t vendor, uint16_t device,
                                       uint16_t subsystemVendor, uint16_t subsystemDevice,
                                       uint32_t* buffer, uint32_t* count);
   virtual int32_t FindBridgeByAddress(uint32_t session, uint8_t bus, uint8_t device,
                                       uint8_t function, uint32_t* bridge);
   // Hands the driver the path's "MR" text; a path that cannot be turned into
   // text returns the converter's code and the driver is not called.
   virtual int32_t FindBridgeBySlotPath(uint32_t session,
                                        const nZqPxiDriverTools_1_0::cSlotPath& path,
                                        uint32_t* bridge);
   virtual int32_t FindParentBridgeForBus(uint32_t session, uint8_t bus, uint32_t* bridge);
   virtual int32_t GetBridgeParent(uint32_t session, uint32_t bridge, uint32_t* parent);
   virtual int32_t GetBridgeChildren(uint32_t session, uint32_t bridge, uint32_t* buffer,
                                     uint32_t* count);
   virtual int32_t GetBusChildren(uint32_t session, uint8_t bus, uint32_t* buffer,
                                  uint32_t* count);
   virtual int32_t GetRootBuses(uint32_t session, uint8_t* buffer, uint32_t* count);
   virtual int32_t GetBridgeAddress(uint32_t session, uint32_t bridge, uint8_t* bus,
                                    uint8_t* device, uint8_t* function);
   // Asks for the text's size, then for the text, and parses it into `path`. A
   // size query that reports success leaves `path` untouched.
   virtual int32_t GetBridgeSlotPath(uint32_t session, uint32_t bridge,
                                     nZqPxiDriverTools_1_0::cSlotPath& path);
   virtual int32_t GetBridgeIds(uint32_t session, uint32_t bridge, uint16_t* vendor,
                                uint16_t* device, uint16_t* subsystemVendor,
                                uint16_t* subsystemDevice);
   virtual int32_t SetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                   uint32_t value);
   virtual int32_t GetAttributeU32(uint32_t session, uint32_t bridge, uint32_t attribute,
                                   uint32_t* value);
   virtual int32_t OpenBridge(uint32_t session, uint32_t bridge);
   virtual int32_t CloseBridge(uint32_t session, uint32_t bridge);
   virtual int32_t EepromUpdate(uint32_t session, uint32_t bridge, uint16_t a, uint16_t b,
                                uint32_t c, uint32_t d, uint32_t e, void* data);

   bool isLoaded() const { return _module != nullptr; }

   // The entry points, with the arguments in the order the plug-in passes them.
   typedef int32_t (*tOpenSession)(uint32_t options, uint32_t* session);
   typedef int32_t (*tCloseSession)(uint32_t session);
   typedef int32_t (*tFindBridgesByPciIds)(uint32_t session, uint16_t vendor, uint16_t device,
                                           uint16_t subsystemVendor, uint16_t subsystemDevice,
                                           uint32_t* buffer, uint32_t* count);
   typedef int32_t (*tFindBridgeByAddress)(uint32_t session, uint8_t bus, uint8_t device,
                                           uint8_t function, uint32_t* bridge);
   typedef int32_t (*tFindBridgeBySlotPath)(uint32_t session, const char* slotPath,
                                            uint32_t* bridge);
   typedef int32_t (*tFindParentBridgeForBus)(uint32_t session, uint8_t bus, uint32_t* bridge);
   typedef int32_t (*tGetBridgeParent)(uint32_t session, uint32_t bridge, uint32_t* parent);
   typedef int32_t (*tGetBridgeChildren)(uint32_t session, uint32_t bridge, uint32_t* buffer,
                                         uint32_t* count);
   typedef int32_t (*tGetBusChildren)(uint32_t session, uint8_t bus, uint32_t* buffer,
                                      uint32_t* count);
   typedef int32_t (*tGetRootBuses)(uint32_t session, uint8_t* buffer, uint32_t* count);
   typedef int32_t (*tGetBridgeAddress)(uint32_t session, uint32_t bridge, uint8_t* bus,
                                        uint8_t* device, uint8_t* function);
   typedef int32_t (*tGetBridgeSlotPath)(uint32_t session, uint32_t bridge, char* buffer,
                                         uint32_t* size);
   typedef int32_t (*tGetBridgeIds)(uint32_t session, uint32_t bridge, uint16_t* vendor,
                                    uint16_t* device, uint16_t* subsystemVendor,
                                    uint16_t* subsystemDevice);
   typedef int32_t (*tSetAttributeU32)(uint32_t session, uint32_t bridge, uint32_t attribute,
                                       uint32_t value);
   typedef int32_t (*tGetAttributeU32)(uint32_t session, uint32_t bridge, uint32_t attribute,
                                       uint32_t* value);
   typedef int32_t (*tOpenBridge)(uint32_t session, uint32_t bridge);
   typedef int32_t (*tCloseBridge)(uint32_t session, uint32_t bridge);
   typedef int32_t (*tEepromUpdate)(uint32_t session, uint32_t bridge, uint16_t a, uint16_t b,
                                    uint32_t c, uint32_t d, uint32_t e, void* data);

private:
   void load(const char* libraryName, tStatus& status);

   HMODULE _module = nullptr;
   tOpenSession _openSession = nullptr;
   tCloseSession _closeSession = nullptr;
   tFindBridgesByPciIds _findBridgesByPciIds = nullptr;
   tFindBridgeByAddress _findBridgeByAddress = nullptr;
   tFindBridgeBySlotPath _findBridgeBySlotPath = nullptr;
   tFindParentBridgeForBus _findParentBridgeForBus = nullptr;
   tGetBridgeParent _getBridgeParent = nullptr;
   tGetBridgeChildren _getBridgeChildren = nullptr;
   tGetBusChildren _getBusChildren = nullptr;
   tGetRootBuses _getRootBuses = nullptr;
   tGetBridgeAddress _getBridgeAddress = nullptr;
   tGetBridgeSlotPath _getBridgeSlotPath = nullptr;
   tGetBridgeIds _getBridgeIds = nullptr;
   tSetAttributeU32 _setAttributeU32 = nullptr;
   tGetAttributeU32 _getAttributeU32 = nullptr;
   tOpenBridge _openBridge = nullptr;
   tCloseBridge _closeBridge = nullptr;
   tEepromUpdate _eepromUpdate = nullptr;
};

}  // namespace nZqPciBrdWrapper_15_0
}  // namespace nZqKvxManagerPxiPlugin_15_0
