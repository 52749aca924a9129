/*
 * Implements the chassis queries on top of Item. Typed ids are cast to the raw numbers Item
 * expects, and both lists come from ItemContainer::toVector.
 */
#include "zqqpxi/Chassis.h"

#include "zqqpxi/ItemContainer.h"
#include "zqqpxi/Slot.h"
#include "zqqpxi/TriggerBridge.h"

namespace zqqpxi {

const char* Chassis::getStringAttribute(ChassisAttribute id) const
{
   return Item::getStringAttribute(static_cast<uint32_t>(id));
}

uint32_t Chassis::getU32Attribute(ChassisAttribute id) const
{
   return Item::getU32Attribute(static_cast<uint32_t>(id));
}

std::vector<Slot> Chassis::getSlots() const
{
   return ItemContainer::toVector<Slot>(library(), handle(), kContainerSlotsOfChassis);
}

std::vector<TriggerBridge> Chassis::getTriggerBridges() const
{
   return ItemContainer::toVector<TriggerBridge>(library(), handle(), kContainerTriggerBridgesOfChassis);
}

Slot Chassis::openFirstSlot() const
{
   Status status;
   // The call fills status while the arguments are evaluated; adopt takes it by reference and
   // checks it after wrapping the handle.
   return adopt<Slot>(library(), library().openSlotByNumber(handle(), 1, status), status);
}

}  // namespace zqqpxi
