/*
 * Forwards typed trigger bridge ids to Item's numeric lookups and opens the containing chassis.
 */
#include "zqqpxi/TriggerBridge.h"

#include "zqqpxi/Chassis.h"

namespace zqqpxi {

const char* TriggerBridge::getStringAttribute(TriggerBridgeAttribute id) const
{
   return Item::getStringAttribute(static_cast<uint32_t>(id));
}

uint32_t TriggerBridge::getU32Attribute(TriggerBridgeAttribute id) const
{
   return Item::getU32Attribute(static_cast<uint32_t>(id));
}

Chassis TriggerBridge::getChassis() const
{
   // The header only forward-declares Chassis; returning it by value needs the full type.
   return openContaining<Chassis>(kContainingChassis);
}

}  // namespace zqqpxi
