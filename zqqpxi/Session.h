// A session of the query library: the way into the system description.
#pragma once
#include "zqqpxi/Item.h"

namespace zqqpxi {

class Chassis;
class Device;

// Attribute ids of a session (their meaning belongs to the library).
enum class SessionAttribute : uint32_t
{
};

class Session : public Item
{
public:
   using Item::Item;

   // Opens a session of the library (openPXISession with `options`) and holds it;
   // a failure is raised.
   static Session open(QPXILibrary& library, uint32_t options);

   // The device at a PCI address; the library's "not found" code is raised for an
   // address it does not know.
   virtual Device openDeviceByAddr(const DeviceAddress& address) const;
   virtual Chassis openChassisByNumber(uint32_t number) const;
   // Every chassis of the description, in the library's order.
   virtual std::vector<Chassis> getChassis() const;
   using Item::getStringAttribute;
   using Item::getU32Attribute;
   virtual const char* getStringAttribute(SessionAttribute id) const;
   virtual uint32_t getU32Attribute(SessionAttribute id) const;
   virtual uint32_t waitForSessionInvalidation(uint32_t value) const;
   virtual void cancelWaitForInvalidation() const;
};

}  // namespace zqqpxi
