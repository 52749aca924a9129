#include "source/interfaces/cSystemDescriptionAccessor.h"

#include <iterator>

#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqqpxi/zqqpxi.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

// The query library's code for a chassis, slot or device it does not know.
constexpr int32_t kQpxiErrNotFound = -380751;

// Where the descriptions of the two mapped failures say they were raised; the
// values are fixed because readers of the descriptions compare them.
constexpr const char* kRaiseFile = "interfaces/cSystemDescriptionAccessor";
constexpr int kUnidentifiedLine = 62;
constexpr int kSoftwareFaultLine = 68;

// A text of the library copied at once; no text counts as an empty one.
std::string copyText(const char* text)
{
   return text ? std::string(text) : std::string();
}

// The library loaded for one call; its load failure raised.
struct tLoadedLibrary
{
   zqqpxi::Status status;
   zqqpxi::DynamicQPXILibrary library;

   tLoadedLibrary() : library(*status.get()) { status.check(); }
};

}  // namespace

cSystemDescriptionAccessor::cSystemDescriptionAccessor() = default;

cSystemDescriptionAccessor::~cSystemDescriptionAccessor() = default;

void cSystemDescriptionAccessor::getChassisAndSlot(const tPciAddress& address, uint32_t& chassis, uint32_t& slot)
{
   try
   {
      tLoadedLibrary loaded;
      const zqqpxi::Session session = zqqpxi::Session::open(loaded.library, 0);
      const zqqpxi::DeviceAddress record{0, address.bus, address.device, address.function};
      const zqqpxi::Device device = session.openDeviceByAddr(record);
      chassis = device.getU32Attribute(zqqpxi::DeviceAttribute::chassisNumber);
      slot = device.getU32Attribute(zqqpxi::DeviceAttribute::slotNumber);
   }
   catch (const zqerr::ExceptionBase& failure)
   {
      // Everything opened in the try block is closed and the library unloaded by
      // now. The library's description stays behind.
      if (failure.code() == kQpxiErrNotFound)
         zqerr::raiseWithConstant(kKvxManErrUnidentified, "kKvxManErrUnidentified", kRaiseFile,
                                  kUnidentifiedLine);
      zqerr::raiseWithConstant(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", kRaiseFile,
                               kSoftwareFaultLine);
   }
}

void cSystemDescriptionAccessor::getSystemSlotDevices(std::vector<tSystemSlotDevice>& out)
{
   std::vector<tSystemSlotDevice> found;
   tLoadedLibrary loaded;
   const zqqpxi::Session session = zqqpxi::Session::open(loaded.library, 0);
   const std::vector<zqqpxi::Chassis> chassisList = session.getChassis();
   for (const zqqpxi::Chassis& chassis : chassisList)
   {
      const zqqpxi::Slot systemSlot = chassis.openFirstSlot();
      const std::vector<zqqpxi::Device> devices = systemSlot.getDevices();
      if (devices.empty())
         continue;
      // Only the first device of the slot counts.
      const zqqpxi::Device& device = devices.front();
      tSystemSlotDevice record;
      record.vendor = copyText(device.getStringAttribute(zqqpxi::DeviceAttribute::vendorName));
      record.model = copyText(device.getStringAttribute(zqqpxi::DeviceAttribute::modelName));
      record.bus = static_cast<uint8_t>(device.getU32Attribute(zqqpxi::DeviceAttribute::busNumber));
      record.device = static_cast<uint8_t>(device.getU32Attribute(zqqpxi::DeviceAttribute::deviceNumber));
      record.function = static_cast<uint8_t>(device.getU32Attribute(zqqpxi::DeviceAttribute::functionNumber));
      found.push_back(record);
   }
   // Room first, then moves that cannot fail: the caller's vector gets all the
   // records or none.
   out.reserve(out.size() + found.size());
   out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
