// Discovery of the link devices and the link walk over the live PCI topology:
// how the device cache is built.
#include "source/cPxiKvxDeviceCache.h"

#include "finderwrapper/iFinderWrapper.h"
#include "finderwrapper/FinderAttributeIds.h"
#include "pciBrdWrapper/PciBridgeAttributeIds.h"
#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/slotpath/cSlotPath.h"
#include "source/interfaces/iHardwareInfoDb.h"
#include "source/tLabelCursor.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

using nZqPciBrdWrapper_15_0::cOpenBridgeGuard;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using nZqPxiDriverTools_1_0::cSlotPath;

namespace {

using nZqPciBrdWrapper_15_0::kBridgeLinkValue;
using nZqPciBrdWrapper_15_0::kBridgeLinkWidth;
using nZqPciBrdWrapper_15_0::kBridgePortValue;

// Stands for "no bridge" in the bridge numbers passed around below. bridgeAt starts from it, and
// resolveModulePorts compares with it to tell an absent downstream port from a present one.
constexpr uint32_t kNoBridge = 0xFFFFFFFFu;

// Finder items of these models are not link devices of their own.
const char* const kSkippedFinderModels[] = {"PXI-KVX-3", "PXI-KVX-4"};

// Turns the finder's status into a raise, so callers can use the returned number without a check
// of their own.
uint32_t readU32(const iFinderWrapper& finder, tFinderItem item, uint32_t attribute)
{
   tStatusRecord status;
   uint32_t value = 0;
   finder.getU32Attribute(item, attribute, &value, status);
   raiseIfFailed(&status);
   return value;
}

// The finder's text, or null when the item has none.
const char* readText(const iFinderWrapper& finder, tFinderItem item, uint32_t attribute)
{
   tStatusRecord status;
   const char* text = nullptr;
   finder.getStringAttribute(item, attribute, &text, status);
   raiseIfFailed(&status);
   return text;
}

std::vector<tFinderItem> itemsOf(const iFinderWrapper& finder)
{
   // The whole list is fetched before the first item is looked at, so a failing query raises
   // before any device is added from this finder.
   tStatusRecord status;
   std::vector<tFinderItem> items;
   finder.getItems(items, status);
   raiseIfFailed(&status);
   return items;
}

// The slot path of a module's own function: the path of the bridge that leads
// to its bus, one node further down.
void moduleSlotPath(cPciBrdWrapper_ex& pci, const tPciAddress& address, cSlotPath& path)
{
   // The address gives only a bus, so the path is built from above: first the bridge leading to
   // that bus, then its slot path, then the module's device and function as the last node.
   uint32_t parent = kNoBridge;
   pci.FindParentBridgeForBus(address.bus, parent);
   pci.GetBridgeSlotPath(parent, path);
   tStatusRecord status;
   path.addNode(address.device, address.function, status);
   raiseIfFailed(&status);
}

// The bridge at the module's path moved by a traversal map; kNoBridge when none
// sits there.
uint32_t bridgeAt(cPciBrdWrapper_ex& pci, const cSlotPath& modulePath, const std::string& map)
{
   // Works on a copy because applying the map changes the path. Each map of a module has to start
   // from the same module path, not from where the previous map ended.
   cSlotPath path(modulePath);
   tStatusRecord status;
   path.applyTraversalMap(map, status);
   raiseIfFailed(&status);
   uint32_t bridge = kNoBridge;
   pci.FindBridgeBySlotPath(path, bridge);
   return bridge;
}

// The link width in lanes, read while the bridge is open.
uint32_t linkWidthOf(cPciBrdWrapper_ex& pci, uint32_t bridge)
{
   // Open from a successful OpenBridge on: a failed open raises before the
   // guard exists, so nothing is closed that the driver did not open.
   pci.OpenBridge(bridge);
   cOpenBridgeGuard guard(pci, bridge);
   uint32_t width = 0;
   pci.GetAttributeU32(bridge, kBridgeLinkWidth, &width);
   return width;
}

void openSessionIfNone(cPciBrdWrapper_ex& pci)
{
   // The session is opened only when a module needs the live topology, and later modules reuse it.
   // The discovery constructor closes it at the end.
   if (!pci.IsSessionOpen())
      pci.OpenSession(0);
}

}  // namespace

void cPxiKvxDeviceCache::readAddressAndModel(const iFinderWrapper& finder, tFinderItem item, tPciAddress& address,
                                             std::string& model)
{
   // All four attributes are read before either output is written, so a failed read leaves address
   // and model as they were. The casts keep the low eight bits of each number.
   const uint32_t bus = readU32(finder, item, kFinderBus);
   const uint32_t device = readU32(finder, item, kFinderDevice);
   const uint32_t function = readU32(finder, item, kFinderFunction);
   const char* text = readText(finder, item, kFinderModel);
   address = tPciAddress{static_cast<uint8_t>(bus), static_cast<uint8_t>(device), static_cast<uint8_t>(function)};
   model = text ? text : "";
}

bool cPxiKvxDeviceCache::isSkippedFinderModel(const std::string& model)
{
   // The whole name has to match, case included: "PXI-KVX-3" is skipped, while "PXI-KVX-30" would
   // be kept.
   for (const char* name : kSkippedFinderModels)
      if (model == name)
         return true;
   return false;
}

bool cPxiKvxDeviceCache::describes(const tRemoteControllerId& controller, const tSystemSlotDevice& slotDevice)
{
   return controller.vendor == slotDevice.vendor && controller.model == slotDevice.model;
}

bool cPxiKvxDeviceCache::hasLabelsForPorts(size_t downstreamPorts, size_t labels)
{
   // one label for the upstream port, then one per downstream port at least
   return downstreamPorts == 0 || labels >= downstreamPorts + 1;
}

cPxiKvxDeviceCache::cPxiKvxDeviceCache(const boost::shared_ptr<iSystemDescriptionAccessor>& accessor_,
                                       iHardwareInfoDb* hardwareInfo, iFinderWrapper* finderA,
                                       iFinderWrapper* finderB, cPciBrdWrapper_ex* pciWrapper)
   : accessor(accessor_)
{
   // The accessor is checked as well because the system-slot step calls it, although the other
   // constructor accepts a null one.
   if (!accessor || hardwareInfo == nullptr || finderA == nullptr || finderB == nullptr || pciWrapper == nullptr)
      ZQ_RAISE(kKvxManErrInvalidParam);

   // This order fixes the device indexes the host sees: finder A's items, finder B's items, the
   // system-slot modules, and last the host link card if one is added.
   discoverFinderPortItems(*finderA);
   discoverFinderLinkItems(*finderB);
   discoverSystemSlotModules(*hardwareInfo, *pciWrapper);
   // Discovery may never have opened a session, for instance when no slot device matches a
   // description, hence the question before closing.
   if (pciWrapper->IsSessionOpen())
      pciWrapper->CloseSession();
}

void cPxiKvxDeviceCache::readFinderPorts(const iFinderWrapper& finder, tFinderItem item, std::vector<tKvxPort>& ports)
{
   const uint32_t count = readU32(finder, item, kFinderPortCount);
   for (uint32_t i = 0; i < count; ++i)
   {
      // Attribute ids run consecutively per port: port 2 has its value at kFinderPortValue + 2 and
      // its label at kFinderPortLabel + 2.
      const uint32_t value = readU32(finder, item, kFinderPortValue + i);
      const char* label = readText(finder, item, kFinderPortLabel + i);
      if (label == nullptr)
         ZQ_RAISE(kKvxManErrSoftwareFault);
      ports.push_back(tKvxPort{value, kNoValueMarker, label});
   }
}

uint32_t cPxiKvxDeviceCache::readFinderLinkValue(const iFinderWrapper& finder, tFinderItem item)
{
   return readU32(finder, item, kFinderLinkValue);
}

void cPxiKvxDeviceCache::discoverFinderPortItems(iFinderWrapper& finder)
{
   for (tFinderItem item : itemsOf(finder))
   {
      tPciAddress address{0, 0, 0};
      std::string model;
      readAddressAndModel(finder, item, address, model);
      // Ports are gathered in a local vector first, so a raise halfway through them adds no
      // partial device to the list.
      std::vector<tKvxPort> ports;
      readFinderPorts(finder, item, ports);
      devices.emplace_back(address, model, ports, kNoNumber);
   }
}

void cPxiKvxDeviceCache::discoverFinderLinkItems(iFinderWrapper& finder)
{
   for (tFinderItem item : itemsOf(finder))
   {
      tPciAddress address{0, 0, 0};
      std::string model;
      readAddressAndModel(finder, item, address, model);
      // The model is judged before the link value is read, so a skipped item cannot make discovery
      // fail over that value.
      if (isSkippedFinderModel(model))
         continue;
      const uint32_t linkValue = readFinderLinkValue(finder, item);
      devices.emplace_back(address, model, std::vector<tKvxPort>(), linkValue);
   }
}

void cPxiKvxDeviceCache::discoverSystemSlotModules(iHardwareInfoDb& hardwareInfo, cPciBrdWrapper_ex& pci)
{
   std::vector<tRemoteControllerId> controllers;
   hardwareInfo.getRemoteControllers(controllers);
   std::vector<tSystemSlotDevice> slotDevices;
   accessor->getSystemSlotDevices(slotDevices);

   uint32_t lowestBus = 0xFF;
   int32_t chosen = -1;
   // Pairs every system-slot device with every known description. A device without a matching
   // description adds nothing; each match appends one record.
   for (const tSystemSlotDevice& slotDevice : slotDevices)
   {
      const tPciAddress address{slotDevice.bus, slotDevice.device, slotDevice.function};
      for (const tRemoteControllerId& controller : controllers)
      {
         if (!describes(controller, slotDevice))
            continue;

         std::string upstreamMap = kNoValueMarker;
         std::vector<std::string> downstreamMaps;
         std::vector<std::string> labels;
         uint32_t widthPerLabel = 0;
         uint32_t linkValue = kNoNumber;
         std::vector<tKvxPort> ports;
         hardwareInfo.getRemoteControllerPorts(slotDevice.vendor, slotDevice.model, upstreamMap, downstreamMaps,
                                               labels, widthPerLabel);
         // Must come before the ports are built, since the branch below indexes labels[k + 1].
         // Three downstream maps need at least four labels; with no downstream maps even an empty
         // label list passes.
         if (!hasLabelsForPorts(downstreamMaps.size(), labels.size()))
            ZQ_RAISE(kKvxManErrInvalidParam);

         // Width 0 means the ports come from the description alone, without touching the bridges.
         // They carry their traversal map instead of a value, and labels[0] is left to the
         // upstream link: maps {m0, m1} with labels {"A", "B", "C"} give ports "B" and "C". A
         // description lacking the layout has empty vectors here, so it gets no ports.
         if (widthPerLabel == 0)
         {
            for (size_t k = 0; k < downstreamMaps.size(); ++k)
               ports.push_back(tKvxPort{kNoNumber, downstreamMaps[k], labels[k + 1]});
         }
         else
         {
            openSessionIfNone(pci);
            resolveModulePorts(pci, address, upstreamMap, downstreamMaps, labels, widthPerLabel, linkValue, ports);
         }

         // A module whose link value was read is stored with that number. Otherwise the record
         // keeps the upstream map, which addHostCard needs later, so only these records can be
         // chosen for the host card.
         if (linkValue != kNoNumber)
            devices.emplace_back(address, slotDevice.model, ports, linkValue);
         else
         {
            devices.emplace_back(address, slotDevice.model, ports, upstreamMap);
            const bool linkModule = slotDevice.model == kModelLinkModuleA || slotDevice.model == kModelLinkModuleB;
            // The strict comparison keeps the first module on a tie: with link modules on buses 5,
            // 3 and 3, the second is chosen.
            if (linkModule && slotDevice.bus < lowestBus)
            {
               lowestBus = slotDevice.bus;
               // An index is remembered, not a pointer, because later appends may move the
               // records.
               chosen = static_cast<int32_t>(devices.size() - 1);
            }
         }
      }
   }

   if (chosen >= 0)
   {
      // The chosen module may have had width 0, in which case nothing has opened a session yet.
      openSessionIfNone(pci);
      // a copy: adding the host card grows the array the record lives in
      const tKvxDevice module = devices[static_cast<size_t>(chosen)];
      addHostCard(pci, module);
   }
}

void cPxiKvxDeviceCache::resolveModulePorts(cPciBrdWrapper_ex& pci, const tPciAddress& address,
                                            const std::string& upstreamMap,
                                            const std::vector<std::string>& downstreamMaps,
                                            const std::vector<std::string>& labels, uint32_t widthPerLabel,
                                            uint32_t& linkValue, std::vector<tKvxPort>& ports, tPortWalk* walk)
{
   // Refused before anything is written, so the caller's link value and ports are still untouched
   // after this raise.
   if (widthPerLabel == 0)
      ZQ_RAISE(kKvxManErrInvalidParam);
   // The ports are replaced, not appended to. From here on a raise can leave the caller with a
   // link value and some of the ports.
   ports.clear();
   tLabelCursor cursor(labels, widthPerLabel);

   cSlotPath modulePath;
   moduleSlotPath(pci, address, modulePath);

   // the upstream port: the link value, and its lanes' labels are skipped
   const uint32_t upstream = bridgeAt(pci, modulePath, upstreamMap);
   // Recorded before the reads that may raise, so the walk shows which port was being handled. The
   // downstream entries are appended, so the caller should pass an empty walk.
   if (walk != nullptr)
      walk->upstream = tWalkedPort{upstreamMap, upstream != kNoBridge, 0, kNoNumber, std::string(), 0, 0};
   pci.GetAttributeU32(upstream, kBridgeLinkValue, &linkValue);
   const uint32_t upstreamWidth = linkWidthOf(pci, upstream);
   cursor.advanceByWidth(upstreamWidth);
   if (walk != nullptr)
   {
      walk->upstream.width = upstreamWidth;
      walk->upstream.value = linkValue;
      walk->upstream.labelsTo = cursor.position();
   }

   // The walk stops once the labels run out. Maps after that point are not looked up and get
   // neither a port nor a walk entry.
   for (size_t k = 0; k < downstreamMaps.size() && !cursor.atEnd(); ++k)
   {
      const uint32_t bridge = bridgeAt(pci, modulePath, downstreamMaps[k]);
      const size_t from = cursor.position();
      if (walk != nullptr)
         walk->downstream.push_back(tWalkedPort{downstreamMaps[k], bridge != kNoBridge, 0, kNoNumber, std::string(),
                                                from, from});
      if (bridge == kNoBridge)
         continue;  // the port is not there: no port, no label taken
      uint32_t value = kNoNumber;
      pci.GetAttributeU32(bridge, kBridgePortValue, &value);
      const uint32_t width = linkWidthOf(pci, bridge);
      // The label has to be taken before the cursor moves on: a port carries the first label of
      // its own span. With 4 lanes per label, a 16-lane link spans four labels.
      const std::string label = cursor.current();
      cursor.advanceByWidth(width);
      ports.push_back(tKvxPort{value, kNoValueMarker, label});
      if (walk != nullptr)
      {
         tWalkedPort& seen = walk->downstream.back();
         seen.width = width;
         seen.value = value;
         seen.label = label;
         seen.labelsTo = cursor.position();
      }
   }

   // The widths found on the bridges have to account for the described labels exactly. If not, the
   // walk raises even though ports were collected, and during discovery that ends the construction
   // of the cache.
   if (!cursor.usedUpExactly())
      ZQ_RAISE(kKvxManErrSoftwareFault);
}

void cPxiKvxDeviceCache::addHostCard(cPciBrdWrapper_ex& pci, const tKvxDevice& record)
{
   cSlotPath modulePath;
   moduleSlotPath(pci, record.address, modulePath);
   // The record's upstream path serves as the traversal map here, so the record must be one stored
   // with its map rather than with a link value.
   const uint32_t upstream = bridgeAt(pci, modulePath, record.upstreamPath);

   uint32_t above = kNoBridge;
   // One step up from the module's upstream port bridge lies the bridge whose address becomes the
   // host card's address.
   pci.GetBridgeParent(upstream, above);
   uint8_t bus = 0xFF;
   uint8_t device = 0xFF;
   uint8_t function = 0xFF;
   pci.GetBridgeAddress(above, &bus, &device, &function);
   uint8_t upstreamBus = 0;
   pci.GetBridgeAddress(upstream, &upstreamBus, nullptr, nullptr);

   tKvxDevice host;
   host.address = tPciAddress{bus, device, function};
   host.model = kModelHostLinkCard;
   host.deviceType = kDeviceTypeHostLinkCard;
   host.linkValue = kNoNumber;
   host.upstreamPath = kNoValueMarker;
   // The card gets a single port, labelled "1", whose value is the bus the module's upstream port
   // bridge sits on: for a bridge on bus 4 the value is 4.
   host.ports.push_back(tKvxPort{upstreamBus, kNoValueMarker, "1"});
   devices.push_back(host);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
