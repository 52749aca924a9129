// A device of the system description: a PCI function in a slot of a chassis.
#pragma once
#include "zqqpxi/Item.h"

namespace zqqpxi {

class Chassis;
class Slot;

// Attribute ids of a device that the plug-in reads (u32 and string ids share
// this type; the library may know more).
enum class DeviceAttribute : uint32_t
{
   chassisNumber = 0x1000,   // u32
   slotNumber = 0x2008,      // u32
   busNumber = 0x3000,       // u32
   deviceNumber = 0x3001,    // u32
   functionNumber = 0x3002,  // u32
   vendorName = 0x1000,      // string
   modelName = 0x1001,       // string
};

class Device : public Item
{
public:
   using Item::Item;

   virtual Slot getSlot() const;
   virtual Chassis getChassis() const;
   // The address record of the device: reads function, device and bus number in
   // that order (the first failing read is raised).
   virtual DeviceAddress getAddress() const;
   using Item::getStringAttribute;
   using Item::getU32Attribute;
   virtual const char* getStringAttribute(DeviceAttribute id) const;
   virtual uint32_t getU32Attribute(DeviceAttribute id) const;
};

}  // namespace zqqpxi
