/*
 * Compares two systems, A and B, in three passes, bridges first, then finder items, then chassis
 * with their devices, and writes what differs to the report. Each pass gives an item an identity
 * (bus number, address, label or chassis number), looks up A's items among B's, compares the
 * attributes of matched pairs, and then names what B alone has. Attributes go through one
 * template, compareMaps, which takes the naming and the formatting as functions. Devices have no
 * single reliable identity, so they are matched in several rounds, from the strongest evidence to
 * the weakest, each round working on what the one before left over.
 */
#include "tools/zqsysdiff/tSystemDiff.h"

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "finderwrapper/FinderAttributeIds.h"
#include "tools/common/tPciAddressText.h"
#include "pciBrdWrapper/PciBridgeAttributeIds.h"
#include "simulator/common/tSimSlotPath.h"
#include "tools/common/tToolText.h"
#include "zqqpxi/Device.h"

namespace nZqSysDiff {

using nlohmann::ordered_json;
using nZqTools::hexText;
using namespace nZqSim_1_0;
using namespace nZqKvxManagerPxiPlugin_15_0;
using namespace nZqKvxManagerPxiPlugin_15_0::nZqPciBrdWrapper_15_0;
using zqqpxi::DeviceAttribute;

namespace {

// Turns the scoped enumerator into the plain number that keys the attribute maps. Several
// functions and lambdas below have a parameter called id, which hides this function inside them;
// those that call it name their parameter attribute.
constexpr uint32_t id(DeviceAttribute attribute)
{
   return static_cast<uint32_t>(attribute);
}

}  // namespace

// Stands between the two unnamed namespaces, so it has external linkage, while the helpers around
// it are local to this source file.
std::string addressText(uint32_t bus, uint32_t device, uint32_t function)
{
   return nZqTools::pciAddressText(bus, device, function);
}

namespace {

// Ids the system file names; any other attribute goes by its id.
const std::map<uint32_t, const char*> kBridgeNames = {
   {kBridgeLinkValue, "link value"}, {kBridgePortValue, "port value"}, {kBridgeLinkWidth, "link width"}};
// Link and port values are bit patterns; the width is a count of lanes.
bool shownInHex(uint32_t id)
{
   // An id that kBridgeNames does not know is shown in hex as well.
   return id != kBridgeLinkWidth;
}

std::string bridgeName(uint32_t id)
{
   auto name = kBridgeNames.find(id);
   return name != kBridgeNames.end() ? std::string(name->second) : "attribute " + hexText(id);
}

// `text` tells which map the id comes from, since numbers and texts are kept apart and an id has a
// meaning of its own in each. Port ids are a base plus the port: kFinderPortValue + 3 as a number
// gives "port 3 value". A range holds the offsets 0 to 255; anything outside falls through to the
// hex form.
std::string finderName(uint32_t id, bool text)
{
   if (id == kFinderKind)
      return "kind";
   if (id == kFinderModel && text)
      return "model";
   if (id == kFinderLinkValue)
      return "link value";
   if (id == kFinderBus)
      return "bus";
   if (id == kFinderDevice)
      return "device";
   if (id == kFinderFunction)
      return "function";
   if (id == kFinderPortCount)
      return "port count";
   if (id >= kFinderPortValue && id < kFinderPortValue + 0x100 && !text)
      return "port " + std::to_string(id - kFinderPortValue) + " value";
   if (id >= kFinderPortLabel && id < kFinderPortLabel + 0x100 && text)
      return "port " + std::to_string(id - kFinderPortLabel) + " label";
   return (text ? "text " : "attribute ") + hexText(id);
}

// Keeps a null text apart from an attribute that is not there at all, for which compareMaps passes
// nullptr.
ordered_json textValue(const std::optional<std::string>& text)
{
   // A text the library hands out as a null pointer.
   return text ? ordered_json(*text) : ordered_json("(null text)");
}

// Compares two maps of attributes by id; `name` names an id, `shown` gives a
// value's JSON form.
template <class tMap, class tName, class tShown>
void compareMaps(const tMap& a, const tMap& b, tKind kind, const std::string& item, tName name, tShown shown,
                 tDiffReport& report)
{
   // First pass: ids of A that B lacks or holds with another value. Values are compared with their
   // own ==, so for optional texts a null text and an empty one differ.
   for (const auto& entry : a)
   {
      auto other = b.find(entry.first);
      if (other == b.end())
         report.changed(kind, item, name(entry.first), shown(entry.first, entry.second), nullptr);
      else if (!(other->second == entry.second))
         report.changed(kind, item, name(entry.first), shown(entry.first, entry.second),
                        shown(entry.first, other->second));
   }
   // Ids in both maps were dealt with above, so this pass takes just those B has alone, and no id
   // is reported twice.
   for (const auto& entry : b)
      if (!a.count(entry.first))
         report.changed(kind, item, name(entry.first), nullptr, shown(entry.first, entry.second));
}

// Wraps a failure code as an object, so that -5 appears as {"error": -5} and cannot be taken for a
// value that was read. The first parameter is generic because the failure maps are keyed by
// attribute id, by slot or by entry name.
auto failureShown = [](const auto&, int32_t code) { return ordered_json{{"error", code}}; };

// ---- bridges

uint32_t addressOf(const tSimBridge& b)
{
   // Packs the address into one map key: bus 2, device 3, function 1 gives 0x020301. Keys stay
   // distinct as long as device and function each fit in 8 bits.
   return (uint32_t(b.bus) << 16) | (uint32_t(b.device) << 8) | b.function;
}

// Writes the four ids as hex words in one line: 1, 2, 0, 0xABCD gives "0001 0002 0000 ABCD". The
// text serves for display and also for the comparison in compareBridges.
std::string idsText(const tSimBridge& b)
{
   std::string text;
   for (int i = 0; i < 4; ++i)
   {
      // A space, four digits and the terminator take 6 of the 8 bytes; snprintf would cut a longer
      // text rather than write past the end.
      char part[8];
      std::snprintf(part, sizeof part, "%s%04X", i ? " " : "", static_cast<unsigned>(b.ids[i]));
      text += part;
   }
   return text;
}

// Describes a bridge that exists on one side only, where there is no counterpart to list
// attributes against. The ids are left out when all four are zero.
std::string bridgeSummary(const tSimBridge& b)
{
   std::string text = "to bus " + hexText(b.secondary) + ", " + formatSlotPath(b.root, b.nodes);
   if (b.ids[0] || b.ids[1] || b.ids[2] || b.ids[3])
      text += ", ids " + idsText(b);
   return text;
}

// ---- finder items

struct tKeyed
{
   std::string label;
   // Position in the list that was given to keyed(), which need not be the system's own list:
   // compareChassis passes a list of leftover indices and translates back.
   size_t index;
};

// Builds the identity of a finder item from its kind and address. The model is left out on purpose
// of matching: an item whose model differs is still paired and shows up as a changed model, not as
// one gone and one added.
std::string finderLabel(const tSimFinderItem& item)
{
   // -1 stands for an attribute that is not there. The 64-bit type keeps it distinct from every
   // 32-bit value, 0xFFFFFFFF included.
   auto part = [&](uint32_t id) {
      auto found = item.u32.find(id);
      return found == item.u32.end() ? -1 : static_cast<int64_t>(found->second);
   };
   auto kind = item.u32.find(kFinderKind);
   std::string label = "kind " + (kind == item.u32.end() ? std::string("?") : hexText(kind->second));
   const int64_t bus = part(kFinderBus), device = part(kFinderDevice), function = part(kFinderFunction);
   // One missing part is enough to drop the address; such items share a label per kind, and
   // keyed() then tells them apart by number.
   if (bus >= 0 && device >= 0 && function >= 0)
      label += " at " + addressText(static_cast<uint32_t>(bus), static_cast<uint32_t>(device),
                                    static_cast<uint32_t>(function));
   else
      label += " without an address";
   return label;
}

// What an item that is gone or added is told by: its model, when it has one.
std::string modelNote(const tSimFinderItem& item)
{
   // Empty both when the item has no model and when its model is a null text.
   auto model = item.texts.find(kFinderModel);
   return model != item.texts.end() && model->second ? "model \"" + *model->second + "\"" : std::string();
}

// Items by identity; a second item of one identity is " #2", and so on, in the
// finder's order.
template <class tList, class tLabel>
std::map<std::string, tKeyed> keyed(const tList& list, tLabel label)
{
   // Labels X, Y, X become the keys "X", "Y" and "X #2" with indices 0, 1 and 2. Equal items are
   // therefore paired by rank: with two of them in A and one in B, the first ones match and "X #2"
   // is gone.
   std::map<std::string, tKeyed> out;
   std::map<std::string, int> seen;
   for (size_t i = 0; i < list.size(); ++i)
   {
      std::string text = label(list[i]);
      // Counted under the bare label, before the number is appended, so that a third item becomes
      // " #3".
      const int n = ++seen[text];
      if (n > 1)
         text += " #" + std::to_string(n);
      out[text] = tKeyed{text, i};
   }
   return out;
}

// ---- chassis and devices

std::string textOf(const tTextMap& texts, uint32_t id)
{
   // "?" means the device has no such text, "(null)" that it has one and it is a null pointer.
   auto found = texts.find(id);
   if (found == texts.end())
      return "?";
   return found->second ? *found->second : "(null)";
}

// Used as display text and also as the key by which compareChassis recognises a moved device, so a
// change of its form changes both.
std::string deviceName(const tSimDevice& d)
{
   return "\"" + textOf(d.texts, id(DeviceAttribute::vendorName)) + "\" \"" + textOf(d.texts, id(DeviceAttribute::modelName)) +
          "\"";
}

// d.chassis is an index into the chassis list of the same system, not a chassis number, and must
// be within that list; d.slot counts from 0. A device with slot 3 in a chassis numbered 1 is at
// "PXI1Slot4".
std::string placeOf(const tSimSystem& s, const tSimDevice& d)
{
   return "PXI" + std::to_string(s.chassis[d.chassis].number) + "Slot" + std::to_string(d.slot + 1);
}

std::string deviceU32Name(uint32_t attribute)
{
   if (attribute == id(DeviceAttribute::busNumber))
      return "bus";
   if (attribute == id(DeviceAttribute::deviceNumber))
      return "device";
   if (attribute == id(DeviceAttribute::functionNumber))
      return "function";
   if (attribute == id(DeviceAttribute::chassisNumber))
      return "chassis number";
   if (attribute == id(DeviceAttribute::slotNumber))
      return "slot number";
   return "attribute " + hexText(attribute);
}

std::string deviceTextName(uint32_t attribute)
{
   if (attribute == id(DeviceAttribute::vendorName))
      return "vendor";
   if (attribute == id(DeviceAttribute::modelName))
      return "model";
   return "text " + hexText(attribute);
}

// A device's own numbers, less the chassis and slot numbers its place gives it
// (a device that says otherwise keeps them).
tU32Map ownNumbers(const tSimSystem& s, const tSimDevice& d)
{
   // Works on a copy. Without the two erasures a device that moved would have its new chassis and
   // slot numbers reported again as changed attributes. With d.slot 3, a slot number of 4 is
   // dropped, while 7 contradicts the place and stays in the comparison.
   tU32Map numbers = d.u32;
   auto chassis = numbers.find(id(DeviceAttribute::chassisNumber));
   if (chassis != numbers.end() && chassis->second == s.chassis[d.chassis].number)
      numbers.erase(chassis);
   auto slot = numbers.find(id(DeviceAttribute::slotNumber));
   if (slot != numbers.end() && slot->second == d.slot + 1)
      numbers.erase(slot);
   return numbers;
}

// Compares two devices already taken to be the same one; the caller decides that and supplies the
// item name. Each device must come with its own system, because ownNumbers looks up its chassis
// there. Failed reads are compared apart from the values, under names that start with "reading".
void compareDevice(const tSimSystem& sa, const tSimDevice& a, const tSimSystem& sb, const tSimDevice& b,
                   const std::string& item, tDiffReport& report)
{
   const tU32Map u32a = ownNumbers(sa, a), u32b = ownNumbers(sb, b);
   compareMaps(
      u32a, u32b, tKind::chassis, item, deviceU32Name, [](uint32_t, uint32_t v) { return ordered_json(v); }, report);
   compareMaps(
      a.texts, b.texts, tKind::chassis, item, deviceTextName,
      [](uint32_t, const std::optional<std::string>& t) { return textValue(t); }, report);
   compareMaps(
      a.u32Errors, b.u32Errors, tKind::chassis, item, [](uint32_t id) { return "reading " + deviceU32Name(id); },
      failureShown, report);
   compareMaps(
      a.textErrors, b.textErrors, tKind::chassis, item, [](uint32_t id) { return "reading " + deviceTextName(id); },
      failureShown, report);
}

}  // namespace

// The three passes share nothing but the report, to which each adds its own findings.
void tSystemDiff::compare(const tSimSystem& a, const tSimSystem& b, tDiffReport& report)
{
   compareBridges(a, b, report);
   compareFinder(a, b, report);
   compareChassis(a, b, report);
}

// Compares the root buses first, by bus number, then the bridges, by PCI address. A bridge at
// another address therefore counts as one gone and one added, even if its ids are the same.
void tSystemDiff::compareBridges(const tSimSystem& a, const tSimSystem& b, tDiffReport& report)
{
   // The root buses by number: the root number of their slot paths and the
   // calls about them that fail.
   std::map<uint8_t, const tSimRootBus*> rootsB;
   // The maps here hold pointers into B's lists, which stay valid because both systems are
   // constant during the comparison.
   for (const tSimRootBus& root : b.roots)
      rootsB[root.bus] = &root;
   // Bus numbers seen in A, for the later loop that looks for roots B has alone.
   std::set<uint8_t> rootsInA;
   for (const tSimRootBus& x : a.roots)
   {
      rootsInA.insert(x.bus);
      const std::string item = "root bus " + hexText(x.bus);
      auto found = rootsB.find(x.bus);
      if (found == rootsB.end())
      {
         report.gone(tKind::bridges, item);
         continue;
      }
      if (x.root != found->second->root)
         report.changed(tKind::bridges, item, "root number", hexText(x.root), hexText(found->second->root));
      compareMaps(
         x.fails, found->second->fails, tKind::bridges, item, [](const std::string& entry) { return "failing " + entry; },
         failureShown, report);
   }
   for (const tSimRootBus& y : b.roots)
      if (!rootsInA.count(y.bus))
         report.added(tKind::bridges, "root bus " + hexText(y.bus));

   std::map<uint32_t, const tSimBridge*> byAddress;
   for (const tSimBridge& bridge : b.bridges)
      byAddress[addressOf(bridge)] = &bridge;
   std::set<uint32_t> inA;
   for (const tSimBridge& x : a.bridges)
   {
      const uint32_t address = addressOf(x);
      inA.insert(address);
      const std::string item = addressText(x.bus, x.device, x.function);
      auto found = byAddress.find(address);
      if (found == byAddress.end())
      {
         report.gone(tKind::bridges, item, bridgeSummary(x));
         continue;
      }
      const tSimBridge& y = *found->second;
      if (x.secondary != y.secondary)
         report.changed(tKind::bridges, item, "secondary bus", hexText(x.secondary), hexText(y.secondary));
      const std::string pathA = formatSlotPath(x.root, x.nodes), pathB = formatSlotPath(y.root, y.nodes);
      // Comparing the formatted paths covers the root number and the nodes in one step, and
      // reports them as one difference.
      if (pathA != pathB)
         report.changed(tKind::bridges, item, "slot path", pathA, pathB);
      if (idsText(x) != idsText(y))
         report.changed(tKind::bridges, item, "ids", idsText(x), idsText(y));
      // The value's form depends on its id: the link width as a plain number, the others in hex.
      compareMaps(
         x.attributes, y.attributes, tKind::bridges, item,
         bridgeName,
         [](uint32_t id, uint32_t v) { return shownInHex(id) ? ordered_json(hexText(v)) : ordered_json(v); }, report);
      compareMaps(
         x.errors, y.errors, tKind::bridges, item,
         [](uint32_t id) { return "reading " + bridgeName(id); },
         failureShown, report);
      compareMaps(
         x.fails, y.fails, tKind::bridges, item, [](const std::string& entry) { return "failing " + entry; },
         failureShown, report);
   }
   for (const tSimBridge& y : b.bridges)
      if (!inA.count(addressOf(y)))
         report.added(tKind::bridges, addressText(y.bus, y.device, y.function), bridgeSummary(y));
}

// Pairs the items by the labels of finderLabel, numbered by keyed(), and compares numbers, texts
// and failed reads of each pair.
void tSystemDiff::compareFinder(const tSimSystem& a, const tSimSystem& b, tDiffReport& report)
{
   const auto itemsA = keyed(a.finderItems, finderLabel);
   const auto itemsB = keyed(b.finderItems, finderLabel);
   for (const auto& entry : itemsA)
   {
      // The label only finds the pair; the index leads back to the full item.
      const tSimFinderItem& x = a.finderItems[entry.second.index];
      auto found = itemsB.find(entry.first);
      if (found == itemsB.end())
      {
         report.gone(tKind::finder, entry.first, modelNote(x));
         continue;
      }
      const tSimFinderItem& y = b.finderItems[found->second.index];
      // The label already holds the kind and a complete address, so on a pair with an address
      // these are equal. Bus, device or function can differ here only between items whose address
      // is incomplete.
      compareMaps(
         x.u32, y.u32, tKind::finder, entry.first, [](uint32_t id) { return finderName(id, false); },
         [](uint32_t id, uint32_t v) { return id == kFinderLinkValue ? ordered_json(hexText(v)) : ordered_json(v); }, report);
      compareMaps(
         x.texts, y.texts, tKind::finder, entry.first, [](uint32_t id) { return finderName(id, true); },
         [](uint32_t, const std::optional<std::string>& t) { return textValue(t); }, report);
      // Failed reads of numbers and of texts sit in one map, so the name function works out from
      // the id whether it is a text: the model and the port labels are.
      compareMaps(
         x.errors, y.errors, tKind::finder, entry.first,
         [](uint32_t id) { return "reading " + finderName(id, id == kFinderModel || (id >= kFinderPortLabel && id < kFinderPortLabel + 0x100)); },
         failureShown, report);
   }
   for (const auto& entry : itemsB)
      if (!itemsA.count(entry.first))
         report.added(tKind::finder, entry.first, modelNote(b.finderItems[entry.second.index]));
}

// Compares the chassis by number, then the devices of the whole system, regardless of chassis, so
// that a device moved from one chassis to another is recognised.
void tSystemDiff::compareChassis(const tSimSystem& a, const tSimSystem& b, tDiffReport& report)
{
   std::map<uint32_t, const tSimChassis*> chassisB;
   for (const tSimChassis& c : b.chassis)
      chassisB[c.number] = &c;
   std::set<uint32_t> inA;
   for (const tSimChassis& x : a.chassis)
   {
      inA.insert(x.number);
      const std::string item = "chassis " + std::to_string(x.number);
      auto found = chassisB.find(x.number);
      if (found == chassisB.end())
      {
         report.gone(tKind::chassis, item, std::to_string(x.slots.size()) + " slots");
         continue;
      }
      const tSimChassis& y = *found->second;
      if (x.slots.size() != y.slots.size())
         report.changed(tKind::chassis, item, "slots", x.slots.size(), y.slots.size());
      // For slots and trigger bridges it is the counts that are compared here; the devices follow
      // below.
      if (x.triggerBridges.size() != y.triggerBridges.size())
         report.changed(tKind::chassis, item, "trigger bridges", x.triggerBridges.size(), y.triggerBridges.size());
      compareMaps(
         x.u32, y.u32, tKind::chassis, item,
         [](uint32_t attribute) {
            // a chassis answers its number under the id its devices give it
            return attribute == id(DeviceAttribute::chassisNumber) ? std::string("number") : "attribute " + hexText(attribute);
         },
         [](uint32_t, uint32_t v) { return ordered_json(v); }, report);
      compareMaps(
         x.texts, y.texts, tKind::chassis, item, deviceTextName,
         [](uint32_t, const std::optional<std::string>& t) { return textValue(t); }, report);
      compareMaps(
         x.fails, y.fails, tKind::chassis, item, [](const std::string& list) { return "reading its " + list; },
         failureShown, report);
      compareMaps(
         x.failingSlots, y.failingSlots, tKind::chassis, item,
         [](uint32_t slot) { return "reading the devices in slot " + std::to_string(slot); }, failureShown, report);
   }
   for (const tSimChassis& y : b.chassis)
      if (!inA.count(y.number))
         report.added(tKind::chassis, "chassis " + std::to_string(y.number), std::to_string(y.slots.size()) + " slots");

   // The devices: the same PCI address is the same device (two modules of one
   // model swapped between slots have moved, each); of the rest, the same
   // place, vendor and model is the same device; one of a vendor and model
   // left over in A and in B has moved; what is left in a slot of both has
   // changed its vendor or model; the rest is added or gone.
   auto byAddress = [](const tSimSystem& s) {
      std::map<std::string, size_t> out;
      // Keeps counting after an address has been struck out, so that a third device claiming it
      // does not get back in.
      std::map<std::string, int> seen;
      for (size_t i = 0; i < s.devices.size(); ++i)
      {
         const tU32Map& u32 = s.devices[i].u32;
         auto bus = u32.find(id(DeviceAttribute::busNumber)), device = u32.find(id(DeviceAttribute::deviceNumber)),
              function = u32.find(id(DeviceAttribute::functionNumber));
         // A device without a complete address is left to the later rounds, which go by place and
         // name.
         if (bus == u32.end() || device == u32.end() || function == u32.end())
            continue;
         const std::string key = addressText(bus->second, device->second, function->second);
         // An address two devices claim identifies neither.
         if (++seen[key] == 1)
            out[key] = i;
         else
            out.erase(key);
      }
      return out;
   };
   const auto addressedA = byAddress(a), addressedB = byAddress(b);
   // One flag per device, by its index in the system's list. The address round sets them in pairs,
   // and the flags decide what the later rounds get to see.
   std::vector<bool> matchedA(a.devices.size(), false), matchedB(b.devices.size(), false);
   for (const auto& entry : addressedA)
   {
      auto found = addressedB.find(entry.first);
      if (found == addressedB.end())
         continue;
      const tSimDevice& x = a.devices[entry.second];
      const tSimDevice& y = b.devices[found->second];
      matchedA[entry.second] = matchedB[found->second] = true;
      const std::string name = deviceName(x) + " at " + entry.first;
      if (placeOf(a, x) != placeOf(b, y))
      {
         // A move is entered as a difference of its own, with the two places as its sides; the
         // attributes are compared separately afterwards.
         tDifference d;
         d.kind = tKind::chassis;
         d.item = name;
         d.change = "moved";
         d.a = placeOf(a, x);
         d.b = placeOf(b, y);
         report.add(d);
      }
      // Called whether or not the device moved, and named by its place in A.
      compareDevice(a, x, b, y, placeOf(a, x) + " " + deviceName(x), report);
   }
   // The returned function holds the system by reference, so it must not outlive it; here it is
   // used at once on a and b.
   auto identity = [](const tSimSystem& s) {
      return [&s](const tSimDevice& d) { return placeOf(s, d) + " " + deviceName(d); };
   };
   std::map<std::string, tKeyed> devicesA, devicesB;
   {
      std::vector<size_t> restA, restB;
      for (size_t i = 0; i < a.devices.size(); ++i)
         if (!matchedA[i])
            restA.push_back(i);
      for (size_t i = 0; i < b.devices.size(); ++i)
         if (!matchedB[i])
            restB.push_back(i);
      // These indices count within restA, not within the system. The loops below translate them:
      // with restA holding 2 and 5, index 1 becomes device 5.
      const auto keyA = keyed(restA, [&](size_t i) { return identity(a)(a.devices[i]); });
      const auto keyB = keyed(restB, [&](size_t i) { return identity(b)(b.devices[i]); });
      for (const auto& e : keyA)
         devicesA[e.first] = tKeyed{e.second.label, restA[e.second.index]};
      for (const auto& e : keyB)
         devicesB[e.first] = tKeyed{e.second.label, restB[e.second.index]};
   }
   std::vector<const tSimDevice*> goneA, addedB;
   for (const auto& entry : devicesA)
   {
      // A match here has the same place, vendor and model but was not paired by address, so a
      // different bus or device number comes out as a changed attribute.
      auto found = devicesB.find(entry.first);
      if (found == devicesB.end())
         goneA.push_back(&a.devices[entry.second.index]);
      else
         compareDevice(a, a.devices[entry.second.index], b, b.devices[found->second.index], entry.first, report);
   }
   // Both leftover lists follow the order of the maps' keys, which is text order: "PXI1Slot10"
   // comes before "PXI1Slot2". The pairing of moved devices below depends on it.
   for (const auto& entry : devicesB)
      if (!devicesA.count(entry.first))
         addedB.push_back(&b.devices[entry.second.index]);

   // Moved: by vendor and model, in the order of their places.
   std::map<std::string, std::vector<size_t>> leftInB;
   for (size_t i = 0; i < addedB.size(); ++i)
      leftInB[deviceName(*addedB[i])].push_back(i);
   std::vector<bool> takenB(addedB.size(), false);
   std::vector<const tSimDevice*> stillGone;
   std::map<std::string, size_t> nextOfName;
   for (const tSimDevice* x : goneA)
   {
      const std::string name = deviceName(*x);
      auto found = leftInB.find(name);
      // A reference into the map, so the ++ below is remembered for the next device of this name
      // and no device of B is used twice. If two equal modules leave slots 2 and 3 and two appear
      // in slots 5 and 6, slot 2 pairs with 5 and 3 with 6.
      size_t& next = nextOfName[name];
      if (found != leftInB.end() && next < found->second.size())
      {
         const size_t i = found->second[next++];
         takenB[i] = true;
         tDifference d;
         d.kind = tKind::chassis;
         d.item = name;
         d.change = "moved";
         d.a = placeOf(a, *x);
         d.b = placeOf(b, *addedB[i]);
         report.add(d);
         compareDevice(a, *x, b, *addedB[i], name, report);
         continue;
      }
      stillGone.push_back(x);
   }
   // Changed vendor or model: what is left in one place on both sides.
   std::map<std::string, std::vector<size_t>> placesB;
   // Has to come after the moves. Say A has X in slot 2 and Y in slot 3, and B has just Y in slot
   // 2: Y has moved and X is gone. Pairing by place first would report X changed into Y and a Y
   // gone from slot 3.
   for (size_t i = 0; i < addedB.size(); ++i)
      if (!takenB[i])
         placesB[placeOf(b, *addedB[i])].push_back(i);
   std::map<std::string, size_t> nextOfPlace;
   for (const tSimDevice* x : stillGone)
   {
      const std::string place = placeOf(a, *x);
      auto found = placesB.find(place);
      size_t& next = nextOfPlace[place];
      if (found != placesB.end() && next < found->second.size())
      {
         const size_t i = found->second[next++];
         takenB[i] = true;
         // The names differ on such a pair, so compareDevice reports the vendor or model as
         // changed, along with whatever else differs.
         compareDevice(a, *x, b, *addedB[i], place + " " + deviceName(*x), report);
         continue;
      }
      report.gone(tKind::chassis, place + " " + deviceName(*x));
   }
   // takenB was set by both the move round and the place round, so what is still unmarked has no
   // counterpart in A.
   for (size_t i = 0; i < addedB.size(); ++i)
      if (!takenB[i])
         report.added(tKind::chassis, placeOf(b, *addedB[i]) + " " + deviceName(*addedB[i]));
}

}  // namespace nZqSysDiff
