// The device record of the cache and its port entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "source/interfaces/tPciAddress.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// A number field that holds this has no value.
constexpr uint32_t kNoNumber = 0xFFFFFFFFu;

// Device types.
constexpr uint32_t kDeviceTypeHostLinkCard = 10;
constexpr uint32_t kDeviceTypeLinkModule = 20;

// Texts created when the library is loaded.
extern const std::string kNoValueMarker;        // "_": the text field has no value
extern const std::string kModelLinkModuleA;     // "ZQ PXIe-4410"
extern const std::string kModelLinkModuleB;     // "ZQ PXIe-4411"
extern const std::string kModelHostLinkCard;    // "ZQ PCIe-4410"
extern const std::string kHostSlotText;         // "KVX0"

struct tKvxPort
{
   uint32_t value;     // kNoNumber: none
   std::string path;   // slot path text, or kNoValueMarker
   std::string label;
};

struct tKvxDevice
{
   tPciAddress address;
   std::string model;
   uint32_t deviceType;
   uint32_t linkValue;         // kNoNumber: none
   std::string upstreamPath;   // or kNoValueMarker
   std::vector<tKvxPort> ports;

   // A device whose link value was read: no upstream path.
   tKvxDevice(const tPciAddress& address, const std::string& model,
              const std::vector<tKvxPort>& ports, uint32_t linkValue);
   // A device reached through its upstream port: no link value.
   tKvxDevice(const tPciAddress& address, const std::string& model,
              const std::vector<tKvxPort>& ports, const std::string& upstreamPath);
   // Built field by field (the host link card that the link walk adds).
   tKvxDevice();
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
