// The list of link devices found by discovery, and the answers to the host's
// questions about them.
#pragma once
#include "finderwrapper/FinderAttributeIds.h"
#include <cstdint>
#include <vector>
#include <boost/shared_ptr.hpp>
#include "source/interfaces/iSystemDescriptionAccessor.h"
#include "source/tKvxDevice.h"

namespace nZqPxiDriverTools_1_0 {
class cSlotPath;
}

namespace nZqKvxManagerPxiPlugin_15_0 {

class iFinderWrapper;
class iHardwareInfoDb;
struct tRemoteControllerId;
typedef uint64_t tFinderItem;
namespace nZqPciBrdWrapper_15_0 {
class cPciBrdWrapper_ex;
}

// One port the link walk looked for, as it saw it on the bridges.
struct tWalkedPort
{
   std::string map;            // the traversal map from the module's function
   bool found;                 // a bridge sits at the path
   uint32_t width;             // its link width in lanes (0 when not read)
   uint32_t value;             // link value (upstream) or port value; kNoNumber when not read
   std::string label;          // the label a downstream port took
   size_t labelsFrom;          // the label cursor before and after the port
   size_t labelsTo;
};

// What the link walk did, step by step, as far as it got.
struct tPortWalk
{
   tWalkedPort upstream;
   std::vector<tWalkedPort> downstream;
};

// The kinds of finder items discovery reads (finder A's with their ports,
// finder B's with their link value) are kFinderKindPorts and kFinderKindLink of
// finderwrapper/FinderAttributeIds.h.

// Size of the host's string buffer: 255 bytes of text and a terminating zero.
constexpr uint32_t kStringBufferSize = 256;

class cPxiKvxDeviceCache
{
public:
   // Discovery: the finder's items of kind 0xF000 (finder A) and kind 1
   // (finder B), the remote controllers in the system slots with their ports
   // found on the PCI topology, and the host link card above the link module on
   // the lowest bus. The accessor is kept; the other collaborators are used only
   // while the constructor runs. All or nothing: every failure is raised.
   cPxiKvxDeviceCache(const boost::shared_ptr<iSystemDescriptionAccessor>& accessor,
                      iHardwareInfoDb* hardwareInfo, iFinderWrapper* finderA,
                      iFinderWrapper* finderB, nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex* pciWrapper);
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

   // The link walk over the live PCI topology (a driver session must be open).
   // Finds a link module's upstream and downstream port bridges from its
   // description's traversal maps, reads the link value and the port values and
   // hands out the labels by link width. With `walk` it also records each step,
   // as far as it got when it raises.
   static void resolveModulePorts(nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex& pciWrapper,
                                  const tPciAddress& address, const std::string& upstreamMap,
                                  const std::vector<std::string>& downstreamMaps,
                                  const std::vector<std::string>& labels, uint32_t widthPerLabel,
                                  uint32_t& linkValue, std::vector<tKvxPort>& ports, tPortWalk* walk = nullptr);

   // The rules of discovery, callable on their own (the description checker
   // judges with them).
   // Address and model of a finder item; an absent model text gives an empty model.
   static void readAddressAndModel(const iFinderWrapper& finder, tFinderItem item, tPciAddress& address,
                                   std::string& model);
   // The ports of a finder item of kind 0xF000, appended to `ports` one by one
   // (so that after a raise they hold those read before the failing one); a
   // port without a label text raises kKvxManErrSoftwareFault.
   static void readFinderPorts(const iFinderWrapper& finder, tFinderItem item, std::vector<tKvxPort>& ports);
   // The link value of a finder item of kind 1.
   static uint32_t readFinderLinkValue(const iFinderWrapper& finder, tFinderItem item);
   // Finder items of kind 1 with these models are not link devices of their own.
   static bool isSkippedFinderModel(const std::string& model);
   // The description is the system-slot device's: vendor and model, byte for byte.
   static bool describes(const tRemoteControllerId& controller, const tSystemSlotDevice& slotDevice);
   // Labels enough for the downstream ports: the upstream link's, then one per port.
   static bool hasLabelsForPorts(size_t downstreamPorts, size_t labels);
private:
   // Appends the host link card: the bridge above the chosen module's upstream
   // port bridge.
   void addHostCard(nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex& pciWrapper, const tKvxDevice& record);
   std::string slotText(const tKvxDevice& record) const;
   void discoverFinderPortItems(iFinderWrapper& finder);
   void discoverFinderLinkItems(iFinderWrapper& finder);
   void discoverSystemSlotModules(iHardwareInfoDb& hardwareInfo,
                                  nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex& pciWrapper);

   boost::shared_ptr<iSystemDescriptionAccessor> accessor;
   std::vector<tKvxDevice> devices;
};

// The cache behind the pointer, or a raised kKvxManErrSoftwareFault when there is
// none.
cPxiKvxDeviceCache& fetchDeviceCache(cPxiKvxDeviceCache* cache);

}  // namespace nZqKvxManagerPxiPlugin_15_0
