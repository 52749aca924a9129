// A chassis of the system description: its slots and trigger bridges.
#pragma once
#include "zqqpxi/Item.h"

namespace zqqpxi {

class Slot;
class TriggerBridge;

// Attribute ids of a chassis (their meaning belongs to the library).
enum class ChassisAttribute : uint32_t
{
};

class Chassis : public Item
{
public:
   using Item::Item;

   using Item::getStringAttribute;
   using Item::getU32Attribute;
   virtual const char* getStringAttribute(ChassisAttribute id) const;
   virtual uint32_t getU32Attribute(ChassisAttribute id) const;
   virtual std::vector<Slot> getSlots() const;
   virtual std::vector<TriggerBridge> getTriggerBridges() const;

   // Slot 1, the system slot.
   Slot openFirstSlot() const;
};

}  // namespace zqqpxi
