/*
 * Forwards typed slot ids to Item's numeric lookups and builds Device and Chassis objects from the
 * slot's library handle.
 */
#include "zqqpxi/Slot.h"

#include "zqqpxi/Chassis.h"
#include "zqqpxi/Device.h"
#include "zqqpxi/ItemContainer.h"

namespace zqqpxi {

const char* Slot::getStringAttribute(SlotAttribute id) const
{
   // A scoped enum has no implicit conversion to uint32_t, hence the cast.
   return Item::getStringAttribute(static_cast<uint32_t>(id));
}

uint32_t Slot::getU32Attribute(SlotAttribute id) const
{
   return Item::getU32Attribute(static_cast<uint32_t>(id));
}

std::vector<Device> Slot::getDevices() const
{
   return ItemContainer::toVector<Device>(library(), handle(), kContainerDevicesOfSlot);
}

Chassis Slot::getChassis() const
{
   return openContaining<Chassis>(kContainingChassis);
}

}  // namespace zqqpxi
