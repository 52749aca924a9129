/*
 * Answers attribute queries about a list of link device records, each addressed by its position. A
 * query splits the id into an attribute and a port index, checks both, reads the record and writes
 * the caller's value only once a result is known. Most answers are fields of the record; the slot
 * text is put together on demand with the help of the accessor. Failures leave as exceptions, and
 * no query changes the records.
 */
#include "source/cPxiKvxDeviceCache.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace {

const char kNonIndexableMessage[] = "Tried to specify an index on a non-indexable attribute.";

// The upper 24 bits of an id select the attribute and the low 8 the port: 0x12345603 would split
// into attribute 0x12345600 and index 3.
constexpr uint32_t kAttributeMask = 0xFFFFFF00u;
constexpr uint32_t kIndexMask = 0xFFu;

// Must list the same attributes as the value switch in getDeviceAttributeI32; one listed only here
// would be answered with 0.
bool isIntegerAttribute(uint32_t attribute)
{
   switch (attribute)
   {
   case kKvxManAttrDeviceType:
   case kKvxManAttrBusNumber:
   case kKvxManAttrDeviceNumber:
   case kKvxManAttrFunctionNumber:
   case kKvxManAttrLinkValue:
   case kKvxManAttrPortCount:
   case kKvxManAttrPortValue:
      return true;
   default:
      return false;
   }
}

// With two ports, indexes 0 and 1 are valid; a device without ports refuses each index. The
// reference lasts as long as the record.
const tKvxPort& portOf(const tKvxDevice& record, uint32_t index)
{
   if (index >= record.ports.size())
      throw std::out_of_range("port index out of range");
   return record.ports[index];
}

}  // namespace

// The records are copied, so the caller's vector may go away; the shared pointer keeps the
// accessor alive with the cache.
cPxiKvxDeviceCache::cPxiKvxDeviceCache(const boost::shared_ptr<iSystemDescriptionAccessor>& accessor_,
                                       const std::vector<tKvxDevice>& records)
   : accessor(accessor_), devices(records)
{
}

cPxiKvxDeviceCache::~cPxiKvxDeviceCache() {}

uint32_t cPxiKvxDeviceCache::getDeviceCount() const
{
   return static_cast<uint32_t>(devices.size());
}

const tKvxDevice& cPxiKvxDeviceCache::getDevice(uint32_t index) const
{
   if (index >= devices.size())
      throw std::out_of_range("device index out of range");
   return devices[index];
}

void cPxiKvxDeviceCache::getDeviceAttributeI32(uint32_t device, uint32_t id, int32_t* value) const
{
   if (value == nullptr)
      ZQ_RAISE(kKvxManErrInvalidParam);

   const uint32_t attribute = id & kAttributeMask;
   const uint32_t index = id & kIndexMask;

   // The id is judged before the device is looked up, so a bad id is reported as such even when
   // the device index is bad too.
   if (!isIntegerAttribute(attribute))
      ZQ_RAISE(kKvxManErrInvalidParam);
   if (attribute != kKvxManAttrPortValue && index != 0)
      ZQ_RAISE_MESSAGE(kKvxManErrInvalidParam, kNonIndexableMessage);

   const tKvxDevice& record = getDevice(device);
   uint32_t result = 0;
   switch (attribute)
   {
   case kKvxManAttrDeviceType: result = record.deviceType; break;
   case kKvxManAttrBusNumber: result = record.address.bus; break;
   case kKvxManAttrDeviceNumber: result = record.address.device; break;
   case kKvxManAttrFunctionNumber: result = record.address.function; break;
   case kKvxManAttrLinkValue: result = record.linkValue; break;
   case kKvxManAttrPortCount: result = static_cast<uint32_t>(record.ports.size()); break;
   case kKvxManAttrPortValue: result = portOf(record, index).value; break;
   }
   // For these two attributes kNoNumber marks a value that could not be read, and it must not
   // reach the host as a number. The other fields are passed on unchecked.
   if ((attribute == kKvxManAttrLinkValue || attribute == kKvxManAttrPortValue) && result == kNoNumber)
      ZQ_RAISE(kKvxManErrAttributeNotSupported);

   // the 32 bits of the field, unchanged
   *value = static_cast<int32_t>(result);
}

void cPxiKvxDeviceCache::getDeviceAttributeUTF8(uint32_t device, uint32_t id, char* buffer) const
{
   if (buffer == nullptr)
      ZQ_RAISE(kKvxManErrInvalidParam);

   const uint32_t attribute = id & kAttributeMask;
   const uint32_t index = id & kIndexMask;
   std::string text;

   switch (attribute)
   {
   case kKvxManAttrModel:
   case kKvxManAttrUpstreamPath:
   {
      if (index != 0)
         ZQ_RAISE_MESSAGE(kKvxManErrInvalidParam, kNonIndexableMessage);
      const tKvxDevice& record = getDevice(device);
      text = attribute == kKvxManAttrModel ? record.model : record.upstreamPath;
      break;
   }
   case kKvxManAttrPortPath:
   case kKvxManAttrPortLabel:
   {
      // Only these two text attributes use the index; the others insist on 0.
      const tKvxPort& port = portOf(getDevice(device), index);
      text = attribute == kKvxManAttrPortPath ? port.path : port.label;
      break;
   }
   case kKvxManAttrSlotText:
      if (index != 0)
         ZQ_RAISE_MESSAGE(kKvxManErrInvalidParam, kNonIndexableMessage);
      text = slotText(getDevice(device));
      break;
   default:
      ZQ_RAISE(kKvxManErrInvalidParam);
   }

   // The marker may come from a record or from slotText; either way the host is told the attribute
   // is not supported.
   if (text == kNoValueMarker)
      ZQ_RAISE(kKvxManErrAttributeNotSupported);
   // 255 characters still fit with their terminating zero; 256 do not.
   if (text.size() >= kStringBufferSize)
   {
      buffer[0] = '\0';
      ZQ_RAISE(kKvxManErrSoftwareFault);
   }
   std::memcpy(buffer, text.c_str(), text.size() + 1);
}

std::string cPxiKvxDeviceCache::slotText(const tKvxDevice& record) const
{
   // Tested first, because the host card's text is fixed and needs neither ports nor an accessor.
   if (record.model == kModelHostLinkCard)
      return kHostSlotText;
   // A device without ports has no slot text; the marker makes the caller raise the not-supported
   // error.
   if (record.ports.empty())
      return kNoValueMarker;

   // A cache made without an accessor cannot place a chassis device.
   if (!accessor)
      ZQ_RAISE(kKvxManErrSoftwareFault);
   uint32_t chassis = 0;
   uint32_t slot = 0;
   accessor->getChassisAndSlot(record.address, chassis, slot);

   // Sized for the longest result: 3 + 10 + 4 + 10 characters and the zero make 28. Chassis 1,
   // slot 5 gives PXI1Slot5.
   char area[28];
   const int written = std::snprintf(area, sizeof area, "PXI%uSlot%u", chassis, slot);
   if (written < 0 || static_cast<size_t>(written) >= sizeof area)
      ZQ_RAISE(kKvxManErrSoftwareFault);
   return std::string(area, static_cast<size_t>(written));
}

cPxiKvxDeviceCache& fetchDeviceCache(cPxiKvxDeviceCache* cache)
{
   if (cache == nullptr)
      ZQ_RAISE(kKvxManErrSoftwareFault);
   return *cache;
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
