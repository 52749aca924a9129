// The list of link devices found by discovery, and the answers to the host's
// questions about them.
#pragma once
#include <cstdint>
#include <vector>
#include <boost/shared_ptr.hpp>
#include "source/interfaces/iSystemDescriptionAccessor.h"
#include "source/tKvxDevice.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// Size of the host's string buffer: 255 bytes of text and a terminating zero.
constexpr uint32_t kStringBufferSize = 256;

class cPxiKvxDeviceCache
{
public:
   // A cache holding the given records, in order. The accessor answers slot-text
   // queries; it may be null for a cache whose devices never need it.
   cPxiKvxDeviceCache(const boost::shared_ptr<iSystemDescriptionAccessor>& accessor,
                      const std::vector<tKvxDevice>& records);
   ~cPxiKvxDeviceCache();
   cPxiKvxDeviceCache(const cPxiKvxDeviceCache&) = delete;
   cPxiKvxDeviceCache& operator=(const cPxiKvxDeviceCache&) = delete;

   uint32_t getDeviceCount() const;
   // Raises std::out_of_range for an index at or beyond the end of the list.
   const tKvxDevice& getDevice(uint32_t index) const;

   // Store the attribute's value, or raise; nothing is written on failure
   // (except the empty text left by a text too long for the buffer).
   void getDeviceAttributeI32(uint32_t device, uint32_t attribute, int32_t* value) const;
   void getDeviceAttributeUTF8(uint32_t device, uint32_t attribute, char* buffer) const;

protected:
   // Discovery appends records while it builds the cache.
   void appendDevice(const tKvxDevice& record);
   explicit cPxiKvxDeviceCache(const boost::shared_ptr<iSystemDescriptionAccessor>& accessor);

private:
   std::string slotText(const tKvxDevice& record) const;

   boost::shared_ptr<iSystemDescriptionAccessor> accessor;
   std::vector<tKvxDevice> devices;
};

// The cache behind the pointer, or a raised kKvxManErrSoftwareFault when there is
// none.
cPxiKvxDeviceCache& fetchDeviceCache(cPxiKvxDeviceCache* cache);

}  // namespace nZqKvxManagerPxiPlugin_15_0
