// A slot of a chassis: the devices it holds.
#pragma once
#include "zqqpxi/Item.h"

namespace zqqpxi {

class Chassis;
class Device;

// Attribute ids of a slot (their meaning belongs to the library).
enum class SlotAttribute : uint32_t
{
};

class Slot : public Item
{
public:
   using Item::Item;

   using Item::getStringAttribute;
   using Item::getU32Attribute;
   virtual const char* getStringAttribute(SlotAttribute id) const;
   virtual uint32_t getU32Attribute(SlotAttribute id) const;
   // The devices in the slot, in the library's order.
   virtual std::vector<Device> getDevices() const;
   virtual Chassis getChassis() const;
};

}  // namespace zqqpxi
