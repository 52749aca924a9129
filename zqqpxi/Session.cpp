/*
 * Opens the session and, from its handle, the chassis and devices below it. Single items go
 * through adopt, the chassis list through ItemContainer::toVector, and each result owns its handle
 * separately from the session's. Results keep a pointer to the same library object, which must
 * outlive them.
 */
#include "zqqpxi/Session.h"

#include "zqqpxi/Chassis.h"
#include "zqqpxi/Device.h"
#include "zqqpxi/ItemContainer.h"

namespace zqqpxi {

Session Session::open(QPXILibrary& library, uint32_t options)
{
   Status status;
   // If opening fails, adopt raises and the temporary Session closes the returned handle, even
   // when it is 0.
   return adopt<Session>(library, library.openPXISession(options, status), status);
}

Device Session::openDeviceByAddr(const DeviceAddress& address) const
{
   Status status;
   return adopt<Device>(library(), library().openDeviceByAddr(handle(), &address, status), status);
}

Chassis Session::openChassisByNumber(uint32_t number) const
{
   Status status;
   return adopt<Chassis>(library(), library().openChassisByNumber(handle(), number, status), status);
}

std::vector<Chassis> Session::getChassis() const
{
   return ItemContainer::toVector<Chassis>(library(), handle(), kContainerChassisOfSession);
}

const char* Session::getStringAttribute(SessionAttribute id) const
{
   return Item::getStringAttribute(static_cast<uint32_t>(id));
}

uint32_t Session::getU32Attribute(SessionAttribute id) const
{
   return Item::getU32Attribute(static_cast<uint32_t>(id));
}

uint32_t Session::waitForSessionInvalidation(uint32_t value) const
{
   Status status;
   const uint32_t result = library().waitForSessionInvalidation(handle(), value, status);
   // The result is returned only when the status holds no failure.
   status.check();
   return result;
}

void Session::cancelWaitForInvalidation() const
{
   // This call takes no status, so a failure to cancel cannot be seen here.
   library().cancelWaitForInvalidation(handle());
}

}  // namespace zqqpxi
