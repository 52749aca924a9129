// The entry points of the PXI system-description query library "zqqpxi.dll", one
// operation each, and the values they exchange.
//
// The library hands out opaque 64-bit handles: items (a session, a chassis, a
// slot, a device, a trigger bridge), containers (lists of items) and iterators
// (positions in a container). 0 means "none". Calls that can fail take a status
// object as their last argument and leave a negative code in it on failure.
#pragma once
#include <cstdint>

#include "zqerr/tStatus.h"

namespace zqqpxi {

typedef uint64_t ItemHandle;
typedef uint64_t ContainerHandle;
typedef uint64_t ItemIterator;

// The device address record of openDeviceByAddr: a leading 0, then the PCI bus,
// device and function numbers.
struct DeviceAddress
{
   uint32_t reserved;
   uint32_t bus;
   uint32_t device;
   uint32_t function;
};

inline bool operator==(const DeviceAddress& a, const DeviceAddress& b)
{
   return a.reserved == b.reserved && a.bus == b.bus && a.device == b.device && a.function == b.function;
}

// Container kinds of getItemContainer.
constexpr uint32_t kContainerChassisOfSession = 0;
constexpr uint32_t kContainerSlotsOfChassis = 0x1000;
constexpr uint32_t kContainerTriggerBridgesOfChassis = 0x1001;
constexpr uint32_t kContainerDevicesOfSlot = 0x2000;

// Containing-item kinds of openContainingItem.
constexpr uint32_t kContainingChassis = 1;
constexpr uint32_t kContainingSlot = 2;

class QPXILibrary
{
public:
   virtual ~QPXILibrary() {}

   virtual ItemHandle openPXISession(uint32_t options, tStatus* status) = 0;
   virtual ItemHandle openChassisByNumber(ItemHandle session, uint32_t number, tStatus* status) = 0;
   virtual ItemHandle openSlotByNumber(ItemHandle chassis, uint32_t number, tStatus* status) = 0;
   virtual ItemHandle openDeviceByAddr(ItemHandle session, const DeviceAddress* address, tStatus* status) = 0;
   virtual ItemHandle openContainingItem(ItemHandle item, uint32_t kind, tStatus* status) = 0;
   virtual uint32_t getU32Attribute(ItemHandle item, uint32_t id, tStatus* status) = 0;
   // The text belongs to the library; copy it at once.
   virtual const char* getStringAttribute(ItemHandle item, uint32_t id, tStatus* status) = 0;
   virtual ContainerHandle getItemContainer(ItemHandle item, uint32_t kind, tStatus* status) = 0;
   virtual ContainerHandle duplicateItemContainer(ContainerHandle container, tStatus* status) = 0;
   virtual ItemIterator ItemIterator_begin(ContainerHandle container, tStatus* status) = 0;
   // Returns the item at the iterator and advances the iterator.
   virtual ItemHandle ItemIterator_nextItem(ContainerHandle container, ItemIterator* iterator, tStatus* status) = 0;
   virtual ItemIterator ItemIterator_end(ContainerHandle container, tStatus* status) = 0;
   virtual void destroyItemContainer(ContainerHandle container) = 0;
   virtual ItemHandle duplicate(ItemHandle item, tStatus* status) = 0;
   virtual void close(ItemHandle item) = 0;
   virtual uint32_t waitForSessionInvalidation(ItemHandle session, uint32_t value, tStatus* status) = 0;
   virtual void cancelWaitForInvalidation(ItemHandle session) = 0;
};

}  // namespace zqqpxi
