#include "zqqpxi/Device.h"

#include "zqqpxi/Chassis.h"
#include "zqqpxi/Slot.h"

namespace zqqpxi {

Slot Device::getSlot() const
{
   Status status;
   return adopt<Slot>(library(), library().openContainingItem(handle(), kContainingSlot, status), status);
}

Chassis Device::getChassis() const
{
   Status status;
   return adopt<Chassis>(library(), library().openContainingItem(handle(), kContainingChassis, status), status);
}

DeviceAddress Device::getAddress() const
{
   const uint32_t function = getU32Attribute(DeviceAttribute::functionNumber);
   const uint32_t device = getU32Attribute(DeviceAttribute::deviceNumber);
   const uint32_t bus = getU32Attribute(DeviceAttribute::busNumber);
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
