/*
 * Answers device queries through Item: parents are opened by containing-item kind, and the address
 * is assembled from three attribute reads.
 */
#include "zqqpxi/Device.h"

#include "zqqpxi/Chassis.h"
#include "zqqpxi/Slot.h"

namespace zqqpxi {

Slot Device::getSlot() const
{
   return openContaining<Slot>(kContainingSlot);
}

Chassis Device::getChassis() const
{
   return openContaining<Chassis>(kContainingChassis);
}

DeviceAddress Device::getAddress() const
{
   const uint32_t function = getU32Attribute(DeviceAttribute::functionNumber);
   const uint32_t device = getU32Attribute(DeviceAttribute::deviceNumber);
   const uint32_t bus = getU32Attribute(DeviceAttribute::busNumber);
   // The record runs from bus to function, the reverse of the reads: bus 3, device 0, function 1
   // gives {0, 3, 0, 1}.
   return DeviceAddress{0, bus, device, function};
}

const char* Device::getStringAttribute(DeviceAttribute id) const
{
   return Item::getStringAttribute(static_cast<uint32_t>(id));
}

uint32_t Device::getU32Attribute(DeviceAttribute id) const
{
   return Item::getU32Attribute(static_cast<uint32_t>(id));
}

}  // namespace zqqpxi
