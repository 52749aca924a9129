/*
 * Gives the shared texts their values and builds device records. A constructor that is handed a
 * link value or an upstream path marks the other one as absent, so a reader can tell how the
 * device was reached.
 */
#include "source/tKvxDevice.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// The constructors copy this text, so no static object in another source file may build a device:
// this one may not exist yet.
const std::string kNoValueMarker("_");
const std::string kModelLinkModuleA("ZQ PXIe-4410");
const std::string kModelLinkModuleB("ZQ PXIe-4411");
const std::string kModelHostLinkCard("ZQ PCIe-4410");
const std::string kHostSlotText("KVX0");

tKvxDevice::tKvxDevice(const tPciAddress& address_, const std::string& model_,
                       const std::vector<tKvxPort>& ports_, uint32_t linkValue_)
   : address(address_), model(model_), deviceType(kDeviceTypeLinkModule), linkValue(linkValue_),
     upstreamPath(kNoValueMarker), ports(ports_)
{
}

tKvxDevice::tKvxDevice(const tPciAddress& address_, const std::string& model_,
                       const std::vector<tKvxPort>& ports_, const std::string& upstreamPath_)
   : address(address_), model(model_), deviceType(kDeviceTypeLinkModule), linkValue(kNoNumber),
     upstreamPath(upstreamPath_), ports(ports_)
{
}

// The type starts as link module here too; whoever builds a host link card must set deviceType
// afterwards.
tKvxDevice::tKvxDevice()
   : address{0, 0, 0}, deviceType(kDeviceTypeLinkModule), linkValue(kNoNumber),
     upstreamPath(kNoValueMarker)
{
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
