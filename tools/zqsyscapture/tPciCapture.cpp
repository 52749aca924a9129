/*
 * Walks the PCI bridge tree through the wrapper and writes it into a tSimSystem, together with the
 * codes of calls that failed. The parent lookup for the 256 buses comes first, because the
 * bridge-to-bus map it fills gives bridges their secondary buses and stands in for root bus or
 * child lists that cannot be read. captureBridge then descends depth first from each root bus,
 * adding bridges to one flat list in which parents and children refer to each other by index.
 * Buses already taken, names and unplaced flags are collected in members over the whole run.
 */
#include "tools/zqsyscapture/tPciCapture.h"

#include "tools/zqsyscapture/tFailureRun.h"

namespace nZqSysCapture {

void tPciCapture::capture(tSimSystem& part)
{
   _part = &part;
   // Has to run first: rootsOfFoundBridges, foundBridges and captureBridge read the _secondary map
   // that it fills.
   findSecondaryBuses(part.faults);
   std::vector<uint8_t> buses;
   if (const int32_t code = _unread.attempt("the PCI root buses", [&] { _pci.GetRootBuses(buses); }))
   {
      // Every bridge leads to a bus: the root buses are where the bridges
      // without a parent sit.
      part.faults.push_back(failingCall("ZqPciBrd_GetRootBuses", code));
      buses = rootsOfFoundBridges();
   }
   // Root buses are marked as taken before the first bridge is captured, so unknownSecondary
   // cannot give one of them to a bridge whose secondary bus is unknown.
   for (uint8_t bus : buses)
      _buses.insert(bus);
   for (uint8_t bus : buses)
   {
      nZqSim_1_0::tSimRootBus root;
      root.bus = bus;
      std::vector<uint32_t> bridges;
      if (const int32_t code = _unread.attempt("the bridges on root bus " + std::to_string(bus),
                                               [&] { _pci.GetBusChildren(bus, bridges); }))
      {
         root.fails["ZqPciBrd_GetBusChildren"] = code;
         // The list is rebuilt from the parent lookups: bridges without a parent whose own address
         // names this bus. A bridge whose parent or address cannot be read matches no root bus and
         // stays out.
         bridges = foundBridges([&](uint32_t b) { return parentOf(b) == kNone && primaryBusOf(b) == bus; });
      }
      _rootIndex = part.roots.size();
      // -1 means that no slot path has been read under this root yet; captureBridge sets the
      // number, by reference, from the first bridge that has one.
      int rootNumber = -1;
      for (uint32_t bridge : bridges)
         root.bridges.push_back(captureBridge(bridge, rootNumber, nullptr, 0, -1, bus));
      placeUnknown(root.bridges);
      root.rootGiven = rootNumber >= 0;
      // Without a slot path the root's position serves as its number: the third root gets 2, with
      // rootGiven false.
      root.root = static_cast<uint8_t>(root.rootGiven ? rootNumber : static_cast<int>(_rootIndex));
      part.roots.push_back(root);
   }
   // The tally covers the lookups made under all the roots, so it is settled after the last one.
   _bySlotPath.settle(part.faults, _unread, false);
}

// Works on one list of siblings, given as indexes into the part, once all of them are captured.
// The addresses that were read are reserved first, so a filled-in one cannot collide with a
// sibling further along the list.
void tPciCapture::placeUnknown(const std::vector<int>& list)
{
   std::set<unsigned> used;
   for (int i : list)
      if (!_unplaced[static_cast<size_t>(i)])
         used.insert(_part->bridges[static_cast<size_t>(i)].device * 8u + _part->bridges[static_cast<size_t>(i)].function);
   // Addresses are counted as device * 8 + function. With 0 and 1 used, the first unplaced bridge
   // gets 2 (device 0, function 2); a count of 11 is device 1, function 3.
   unsigned next = 0;
   for (int i : list)
   {
      tSimBridge& b = _part->bridges[static_cast<size_t>(i)];
      if (!_unplaced[static_cast<size_t>(i)])
         continue;
      while (used.count(next))
         ++next;
      // A bus has 256 such addresses, 32 devices of 8 functions; once they run out, the remaining
      // bridges keep the values they have.
      if (next >= 256)
         break;
      used.insert(next);
      b.device = static_cast<uint8_t>(next / 8);
      b.function = static_cast<uint8_t>(next % 8);
      const std::string placed = "device " + std::to_string(next / 8) + " function " + std::to_string(next % 8);
      b.comment = (b.comment.empty() ? std::string() : b.comment + "; ") + "address not read: placed at " + placed;
      _unread.notReplayed("the address of " + _names[static_cast<size_t>(i)] + " is not known; a replay places it at " +
                          placed);
   }
}

void tPciCapture::findSecondaryBuses(std::vector<tSimFault>& faults)
{
   std::map<unsigned, int32_t> failing;
   tFailureRun run(_unread);
   // The counter is wider than a bus number, since a uint8_t would wrap from 255 to 0 and the loop
   // would not end.
   for (unsigned bus = 0; bus < 256; ++bus)
   {
      uint32_t bridge = kNone;
      try
      {
         _pci.FindParentBridgeForBus(static_cast<uint8_t>(bus), bridge);
         run.end();
         if (bridge != kNone)
         {
            // If a bridge is named for several buses, the highest one stays in the map, while all
            // of them count as taken in _buses.
            _secondary[bridge] = static_cast<uint8_t>(bus);
            _buses.insert(bus);
         }
      }
      catch (const zqerr::ExceptionBase& e)
      {
         run.add("the bridge that leads to bus", "the bridges that lead to buses", bus, e.code());
         failing[bus] = e.code();
      }
   }
   run.end();
   // A single fault without a bus needs all 256 lookups to fail with the same code; 255 failures,
   // or two different codes, give one fault per failing bus.
   bool alike = failing.size() == 256;
   for (const auto& f : failing)
      alike = alike && f.second == failing.begin()->second;
   if (alike)
      faults.push_back(failingCall("ZqPciBrd_FindParentBridgeForBus", failing.begin()->second));
   else
      for (const auto& f : failing)
         faults.push_back(failingCall("ZqPciBrd_FindParentBridgeForBus", f.second, f.first));
   for (const auto& f : failing)
      _failingBuses.push_back(f.first);
}

uint32_t tPciCapture::parentOf(uint32_t bridge)
{
   uint32_t parent = kNone;
   try
   {
      _pci.GetBridgeParent(bridge, parent);
   }
   catch (const zqerr::ExceptionBase&)
   {
      return kNone - 1;  // not known: neither a root bridge nor anyone's child
   }
   return parent;
}

// The failure value -1 lies outside 0 to 255, so it equals no bus in the comparison that capture
// makes.
int tPciCapture::primaryBusOf(uint32_t bridge)
{
   uint8_t bus = 0;
   try
   {
      _pci.GetBridgeAddress(bridge, &bus, nullptr, nullptr);
   }
   catch (const zqerr::ExceptionBase&)
   {
      return -1;
   }
   return bus;
}

std::vector<uint8_t> tPciCapture::rootsOfFoundBridges()
{
   // The set yields each bus once and in ascending order, however many parentless bridges share
   // it.
   std::set<uint8_t> roots;
   for (uint32_t bridge : foundBridges([&](uint32_t b) { return parentOf(b) == kNone; }))
   {
      const int bus = primaryBusOf(bridge);
      if (bus >= 0)
         roots.insert(static_cast<uint8_t>(bus));
   }
   for (uint8_t bus : roots)
      _buses.insert(bus);
   return std::vector<uint8_t>(roots.begin(), roots.end());
}

// insert().second is true only for a bus not taken yet. With 7 and 9 failing and 7 a root bus, 7
// is dropped and 9 returned; once the failing buses are used up, the search goes from 255 down to
// 1. The final 0 means that no bus was left.
uint8_t tPciCapture::unknownSecondary()
{
   while (!_failingBuses.empty())
   {
      const unsigned bus = _failingBuses.front();
      _failingBuses.erase(_failingBuses.begin());
      if (_buses.insert(bus).second)
         return static_cast<uint8_t>(bus);
   }
   for (unsigned bus = 255; bus > 0; --bus)
      if (_buses.insert(bus).second)
         return static_cast<uint8_t>(bus);
   return 0;
}

void tPciCapture::attribute(uint32_t bridge, uint32_t id, tSimBridge& out)
{
   uint32_t value = 0;
   try
   {
      _pci.GetAttributeU32(bridge, id, &value);
      out.attributes[id] = value;
   }
   catch (const zqerr::ExceptionBase& e)
   {
      // What a replay gives for an attribute the system file leaves out.
      if (e.code() == nZqSim_1_0::kPciErrAttributeNotSupported)
         return;
      out.errors[id] = e.code();
      _unread.add("attribute " + hexText(id) + " of PCI bridge " + hexText(bridge), e.code());
   }
}

std::string tPciCapture::textOf(const cSlotPath& path)
{
   nZqPxiDriverTools_1_0::tTextBuffer text;
   tStatusRecord status;
   path.toText(text, status);
   return text.c_str();
}

int tPciCapture::captureBridge(uint32_t bridge, int& rootNumber, const cSlotPath* above, int depth, int parent,
                               uint8_t bus)
{
   const std::string name = "PCI bridge " + hexText(bridge);
   tSimBridge b;
   b.parent = parent;
   b.rootIndex = _rootIndex;
   b.bus = bus;
   uint8_t primary = 0, device = 0, function = 0;
   const bool placed = attempt("the address of " + name, "ZqPciBrd_GetBridgeAddress", b.fails,
                               [&] { _pci.GetBridgeAddress(bridge, &primary, &device, &function); });
   cSlotPath path;
   const bool hasPath = attempt("the slot path of " + name, "ZqPciBrd_GetBridgeSlotPath", b.fails,
                                [&] { _pci.GetBridgeSlotPath(bridge, path); });
   if (hasPath)
   {
      b.comment = textOf(path) + " (bridge " + hexText(bridge) + ")";
      if (rootNumber < 0)
         rootNumber = path.getRoot();
      // A system file derives a bridge's slot path from its place in the tree.
      cSlotPath derived;
      if (above)
         derived = *above;
      else
         derived.setRoot(static_cast<uint8_t>(rootNumber));
      tStatusRecord status;
      derived.addNode(device, function, status);
      // Nothing is compared when the address is unknown, or when the bridge above had no slot path
      // that could be extended.
      const bool pathDiffers = placed && (above || depth == 0) && (status.isFatal() || derived != path);
      if (pathDiffers)
         _unread.notReplayed("the slot path of " + name + " is \"" + textOf(path) + "\"; a replay gives \"" +
                             textOf(derived) + "\"");
      // The plug-in finds bridges by their slot paths: the driver is asked
      // so too.
      uint32_t found = kNone;
      try
      {
         _pci.FindBridgeBySlotPath(path, found);
         _bySlotPath.worked();
         // (a slot path a replay gives otherwise is said above)
         if (found != bridge && !pathDiffers)
            _unread.notReplayed("the lookup of the slot path \"" + textOf(path) + "\" gives " + hexText(found) +
                                ", not " + name + "; a replay gives " + name);
      }
      catch (const zqerr::ExceptionBase& e)
      {
         _bySlotPath.failed(e.code());
      }
   }
   // Where the address cannot be read, the driver's slot path says it.
   const bool known = placed || (hasPath && !path.isEmpty());
   if (!placed && known)
   {
      // Node 0 is taken as this bridge's own, with the device in the upper bits and the function
      // in the lowest three: 0x53 gives device 10, function 3.
      device = static_cast<uint8_t>(path.getNode(0) >> 3);
      function = static_cast<uint8_t>(path.getNode(0) & 7);
   }
   b.device = device;
   b.function = function;
   auto secondary = _secondary.find(bridge);
   if (secondary != _secondary.end())
      b.secondary = secondary->second;
   else
   {
      b.secondary = unknownSecondary();
      _unread.notReplayed("the bus that " + name + " leads to is not known; a replay gives it bus " +
                          std::to_string(b.secondary));
   }

   attribute(bridge, kBridgeLinkValue, b);
   attribute(bridge, kBridgePortValue, b);
   // The link width is measured on the live link: only while the bridge is open.
   if (attempt(name + " opened for its link width", "ZqPciBrd_OpenBridge", b.fails, [&] { _pci.OpenBridge(bridge); }))
   {
      attribute(bridge, kBridgeLinkWidth, b);
      // The result is checked as a code, and only a negative one is recorded as a failure.
      const int32_t closed = _pci.CloseBridge(bridge);
      if (closed < 0)
      {
         _unread.add("the closing of " + name, closed);
         b.fails["ZqPciBrd_CloseBridge"] = closed;
      }
   }
   else
   {
      // A bridge handed out together with a failure is closed all the same.
      cOpenBridgeGuard guard(_pci, bridge);
   }

   // The ids are read into a local array and copied only when the call worked, so values left by a
   // failed call do not reach b.ids.
   uint16_t ids[4] = {0, 0, 0, 0};
   if (attempt("the ids of " + name, "ZqPciBrd_GetBridgeIds", b.fails,
               [&] { _pci.GetBridgeIds(bridge, &ids[0], &ids[1], &ids[2], &ids[3]); }))
      std::copy(ids, ids + 4, b.ids);

   // At depth 256 the children are not asked for and the list stays empty, which ends the
   // recursion. Above that, a failed call is made good from the parent lookups.
   std::vector<uint32_t> children;
   // A tree deeper than there are buses is a loop in the driver's answers.
   if (depth < 256 && !attempt("the bridges below " + name, "ZqPciBrd_GetBridgeChildren", b.fails,
                               [&] { _pci.GetBridgeChildren(bridge, children); }))
      children = foundBridges([&](uint32_t c) { return parentOf(c) == bridge; });
   // The bridge is stored before its children, so its index is fixed for them to refer to.
   // _unplaced and _names have to grow in the same step, because placeUnknown looks them up by
   // this index.
   const int index = static_cast<int>(_part->bridges.size());
   b.id = nZqSim_1_0::kFirstBridgeId + static_cast<uint32_t>(index);
   const uint8_t below = b.secondary;
   _part->bridges.push_back(b);
   _unplaced.push_back(!known);
   _names.push_back(name);
   std::vector<int> list;
   for (uint32_t child : children)
      list.push_back(captureBridge(child, rootNumber, hasPath ? &path : nullptr, depth + 1, index, below));
   placeUnknown(list);
   // The element is looked up again by index: the recursion appends to the same vector, which may
   // have moved its elements.
   _part->bridges[static_cast<size_t>(index)].children = list;
   return index;
}

// Each entry is bus, device, function, the order in which tQueryCapture::findUnlistedDevices reads
// its addresses. Buses and addresses that were filled in are included like those that were read.
std::vector<std::array<uint32_t, 3>> bridgeAddresses(const tSimSystem& system)
{
   std::vector<std::array<uint32_t, 3>> out;
   for (const tSimBridge& b : system.bridges)
      out.push_back({b.bus, b.device, b.function});
   return out;
}

}  // namespace nZqSysCapture
