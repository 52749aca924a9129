// A trigger bridge of a chassis.
#pragma once
#include "zqqpxi/Item.h"

namespace zqqpxi {

class Chassis;

// Attribute ids of a trigger bridge (their meaning belongs to the library).
enum class TriggerBridgeAttribute : uint32_t
{
};

class TriggerBridge : public Item
{
public:
   using Item::Item;

   using Item::getStringAttribute;
   using Item::getU32Attribute;
   virtual const char* getStringAttribute(TriggerBridgeAttribute id) const;
   virtual uint32_t getU32Attribute(TriggerBridgeAttribute id) const;
   virtual Chassis getChassis() const;
};

}  // namespace zqqpxi
