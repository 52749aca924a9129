/*
 * Turns a tSimSystem held in memory into the ordered JSON of a system file, and that JSON into
 * text. writeSimSystem calls simSystemJson, which runs a tWriter over the system; its write()
 * builds the top object and works down from root buses through nested bridges, from chassis to
 * their devices, and through finder items and faults. A value with a key of its own is written
 * under that key and the rest of its map goes to an extras object, so each filter must agree with
 * the keys already written. Insertion order is output order, which the rank functions and fixed
 * name lists control.
 */
#include "simulator/common/tSimSystemWriter.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/common/tJsonText.h"
#include "tools/common/tToolText.h"

namespace nZqSim_1_0
{

namespace
{

using nlohmann::ordered_json;
using nZqTools::hexText;

// Attribute ids the file names by a word of its own.
constexpr uint32_t kBridgeLink = 0x20000000, kBridgePort = 0x20000300, kBridgeWidth = 0x20000b00;
constexpr uint32_t kChassisNumber = 0x1000, kSlotNumber = 0x2008;  // u32 of the description's items
// 0x1000 is also kChassisNumber; the two do not clash because texts and u32 values live in
// separate maps.
constexpr uint32_t kVendor = 0x1000, kModel = 0x1001;              // texts of chassis and devices
constexpr uint32_t kBus = 0x3000, kDevice = 0x3001, kFunction = 0x3002;
constexpr uint32_t kFinderKind = 0, kFinderModel = 1, kFinderLinkValue = 0x1F010;
constexpr uint32_t kFinderBus = 0xF000F010, kFinderDevice = 0xF000F020, kFinderFunction = 0xF000F030;
// Port p has its value at kFinderPortValue + p and its label at kFinderPortLabel + p: port 2 uses
// 0xF000F052 and 0xF000F832. With p below 0x7B0 the value ids end at 0xF000F7FF, short of the
// first label id.
constexpr uint32_t kFinderPortCount = 0xF000F040, kFinderPortValue = 0xF000F050, kFinderPortLabel = 0xF000F830;
// A port list longer than the attribute space it lives in is not believed.
constexpr uint32_t kFinderPortSpace = 0x7B0;

// Calls of a bridge or bus, and lists of a chassis, that fail (the reader
// knows no others), in the order they are asked.
const char* const kFailOrder[] = {"ZqPciBrd_GetBusChildren",    "ZqPciBrd_FindParentBridgeForBus",
                                  "ZqPciBrd_GetBridgeAddress",  "ZqPciBrd_GetBridgeSlotPath",
                                  "ZqPciBrd_OpenBridge",        "ZqPciBrd_CloseBridge",
                                  "ZqPciBrd_GetBridgeIds",      "ZqPciBrd_GetBridgeChildren",
                                  "ZqPciBrd_GetBridgeParent",   "slots",
                                  "triggerBridges"};
// The libraries in the order they are captured (the reader knows no others).
const char* const kLibraries[] = {"zqpcibrd.dll", "zqqpxi.dll", "zqkvxf.dll"};

// An absent optional becomes JSON null, while an empty string stays a string, so the two remain
// distinct in the file.
ordered_json textValue(const std::optional<std::string>& text)
{
   return text ? ordered_json(*text) : ordered_json(nullptr);
}

// Walks kFailOrder instead of the map, which would give alphabetical order. A name that is not in
// kFailOrder is therefore not written, so a new failing call needs an entry there too.
ordered_json failsJson(const tFailMap& fails)
{
   ordered_json out = ordered_json::object();
   for (const char* name : kFailOrder)
   {
      auto found = fails.find(name);
      if (found != fails.end()) out[name] = found->second;
   }
   return out;
}

// The ids of a map in the order the file lists them: by `rank`, then by id.
template <class tMap, class tRank>
std::vector<uint32_t> idsInOrder(const tMap& map, tRank rank)
{
   // Pairs compare by rank first and by id second, so ids of equal rank still come out in a fixed
   // order.
   std::vector<std::pair<uint64_t, uint32_t>> ranked;
   for (const auto& entry : map)
      ranked.push_back({rank(entry.first), entry.first});
   std::sort(ranked.begin(), ranked.end());
   std::vector<uint32_t> out;
   for (const auto& r : ranked)
      out.push_back(r.second);
   return out;
}

// A PCI address first, as it is read, then every other id.
uint64_t addressFirst(uint32_t id)
{
   // Bus, device and function get ranks 0, 1 and 2; id 0 gets 3. The sum is made in 64 bits so
   // that the highest ids do not wrap round to the front.
   return id >= kBus && id <= kFunction ? id - kBus : 3 + uint64_t(id);
}

// A finder item's attributes in the order they are read of it.
uint64_t finderReadingOrder(uint32_t id)
{
   // First rank after the port block: 6 + 2 * 1968 = 3942. Each port takes two ranks, so its value
   // and label stay side by side: port 0 has 6 and 7, port 1 has 8 and 9, and the last port has
   // 3940 and 3941.
   const uint64_t ports = 6 + 2 * uint64_t(kFinderPortSpace);
   switch (id)
   {
   case kFinderKind: return 0;
   case kFinderBus: return 1;
   case kFinderDevice: return 2;
   case kFinderFunction: return 3;
   case kFinderModel: return 4;
   case kFinderPortCount: return 5;
   case kFinderLinkValue: return ports;
   default: break;
   }
   if (id >= kFinderPortValue && id < kFinderPortValue + kFinderPortSpace) return 6 + 2 * uint64_t(id - kFinderPortValue);
   if (id >= kFinderPortLabel && id < kFinderPortLabel + kFinderPortSpace) return 7 + 2 * uint64_t(id - kFinderPortLabel);
   // Ids without a place of their own follow the link value in id order, from rank 3943 on; the
   // 64-bit sum cannot wrap.
   return ports + 1 + id;
}

// Keys are ids in hexadecimal text, values are the statuses. The rank decides the order because
// ordered_json keeps keys as they were inserted.
template <class tRank>
ordered_json errorsJson(const tErrorMap& errors, tRank rank)
{
   ordered_json out = ordered_json::object();
   for (uint32_t id : idsInOrder(errors, rank))
      out[hexText(id)] = errors.at(id);
   return out;
}

// The address as [bus, device, function] when the map holds all three parts;
// otherwise the parts it holds stay among the extra values.
bool putAddress(ordered_json& out, const tU32Map& u32, const uint32_t (&ids)[3])
{
   // All three ids are checked before anything is written, so a partial address leaves `out`
   // untouched. The caller needs the result to know whether to leave these ids out of the extras.
   for (uint32_t id : ids)
      if (!u32.count(id)) return false;
   out["address"] = {u32.at(ids[0]), u32.at(ids[1]), u32.at(ids[2])};
   return true;
}

// The values of `map` that the file gives by no word of its own.
template <class tKept>
ordered_json extraU32(const tU32Map& map, tKept kept, uint64_t (*rank)(uint32_t))
{
   // `kept` returns true for a value that already stands under its own key, and such a value is
   // skipped here. It receives the value as well as the id, since some ids are redundant only when
   // they hold the expected number.
   ordered_json out = ordered_json::object();
   for (uint32_t id : idsInOrder(map, rank))
      if (!kept(id, map.at(id))) out[hexText(id)] = map.at(id);
   return out;
}

// The text counterpart of extraU32; it takes no rank, so the texts follow the map's ascending ids.
template <class tKept>
ordered_json extraTexts(const tTextMap& map, tKept kept)
{
   ordered_json out = ordered_json::object();
   for (const auto& t : map)
      if (!kept(t.first)) out[hexText(t.first)] = textValue(t.second);
   return out;
}

// The rank for maps whose attributes have no special reading order.
uint64_t byId(uint32_t id)
{
   return id;
}

// empty() is true for null and for an object or array without members, but false for numbers and
// strings, so this suits containers. Sections that must appear even when empty are assigned
// directly instead.
void putIfAny(ordered_json& out, const char* key, ordered_json value)
{
   if (!value.empty()) out[key] = std::move(value);
}

// Holds only a reference, so the system must outlive the writer. Nothing in the system is changed.
class tWriter
{
public:
   explicit tWriter(const tSimSystem& system) : m_system(system) {}

   ordered_json write() const
   {
      ordered_json top = ordered_json::object();
      // An empty "pci" array says that the bridge library answers with no buses; leaving the key
      // out says that it gave no tree. Roots that are present are written whatever the library's
      // state. The chassis and finder sections below follow the same pattern.
      if (!m_system.roots.empty() || (usable("zqpcibrd.dll") && !sessionFails()))
      {
         top["pci"] = ordered_json::array();
         for (const tSimRootBus& root : m_system.roots) top["pci"].push_back(rootJson(root));
      }
      if (!m_system.chassis.empty() || usable("zqqpxi.dll"))
      {
         // Devices sit in one flat list, so they are grouped by chassis once, keeping their order
         // within each group. The bound check skips a device whose chassis index has no chassis.
         std::vector<std::vector<size_t>> devices(m_system.chassis.size());
         for (size_t d = 0; d < m_system.devices.size(); ++d)
            if (m_system.devices[d].chassis < devices.size()) devices[m_system.devices[d].chassis].push_back(d);
         top["chassis"] = ordered_json::array();
         for (size_t c = 0; c < m_system.chassis.size(); ++c) top["chassis"].push_back(chassisJson(c, devices[c]));
      }
      if (!m_system.finderItems.empty() || usable("zqkvxf.dll"))
      {
         top["finder"] = ordered_json::array();
         for (const tSimFinderItem& item : m_system.finderItems) top["finder"].push_back(finderJson(item));
      }
      ordered_json faults = ordered_json::array();
      for (const tSimFault& fault : m_system.faults) faults.push_back(faultJson(fault));
      putIfAny(top, "faults", faults);
      putIfAny(top, "missing", ordered_json(m_system.missing));
      // Going through kLibraries gives the capture order; a library under any other name is not
      // written.
      ordered_json lacking = ordered_json::object();
      for (const char* library : kLibraries)
      {
         auto found = m_system.lacking.find(library);
         if (found != m_system.lacking.end()) lacking[library] = found->second;
      }
      putIfAny(top, "lacking", lacking);
      return top;
   }

private:
   // A library that loads serves its part of the system, an empty one too; a
   // missing one, or one without some entry points, serves none.
   bool usable(const std::string& library) const
   {
      return std::find(m_system.missing.begin(), m_system.missing.end(), library) == m_system.missing.end() &&
             !m_system.lacking.count(library);
   }

   // The PCI driver's session fails at every call: the tree is never asked for.
   bool sessionFails() const
   {
      // Only an unconditional fault counts: call 0 and load 0 mean every one. A fault limited to
      // the third call, or one that does the work before reporting its status, leaves the tree
      // readable.
      for (const tSimFault& f : m_system.faults)
         if (f.entry == "ZqPciBrd_OpenSession" && f.call == 0 && f.load == 0 && !f.attribute && f.status && !f.after)
            return true;
      return false;
   }

   // The doubled braces build an object with one member, "bus". The root number is written only if
   // it was given, as otherwise it follows from the bus's index.
   ordered_json rootJson(const tSimRootBus& root) const
   {
      ordered_json out{{"bus", root.bus}};
      putIfAny(out, "fails", failsJson(root.fails));
      if (root.rootGiven) out["root"] = root.root;
      ordered_json bridges = ordered_json::array();
      for (int b : root.bridges) bridges.push_back(bridgeJson(b));
      putIfAny(out, "bridges", bridges);
      return out;
   }

   // Calls itself for the children, so nesting carries the parent links and the output is
   // depth-first. The index must be valid, and the child lists must form a tree or the recursion
   // would not end.
   ordered_json bridgeJson(int index) const
   {
      const tSimBridge& b = m_system.bridges[static_cast<size_t>(index)];
      ordered_json out = ordered_json::object();
      if (!b.name.empty()) out["name"] = b.name;
      if (!b.comment.empty()) out["comment"] = b.comment;
      out["device"] = b.device;
      out["function"] = b.function;
      out["secondary"] = b.secondary;
      const tU32Map& a = b.attributes;
      if (a.count(kBridgeLink)) out["link"] = hexText(a.at(kBridgeLink));
      if (a.count(kBridgePort)) out["port"] = a.at(kBridgePort);
      if (a.count(kBridgeWidth)) out["width"] = a.at(kBridgeWidth);
      // These three ids have just been written as link, port and width; the filter must name the
      // same ids, or a value would appear twice or be lost.
      putIfAny(out, "attributes", extraU32(
                                     a, [](uint32_t id, uint32_t) {
                                        return id == kBridgeLink || id == kBridgePort || id == kBridgeWidth;
                                     },
                                     byId));
      // Four zeros are the struct's default, so they are left out; one nonzero id is enough to
      // write all four, which keeps their positions.
      if (b.ids[0] || b.ids[1] || b.ids[2] || b.ids[3])
         out["ids"] = {hexText(b.ids[0]), hexText(b.ids[1]), hexText(b.ids[2]), hexText(b.ids[3])};
      putIfAny(out, "errors", errorsJson(b.errors, byId));
      ordered_json children = ordered_json::array();
      for (int c : b.children) children.push_back(bridgeJson(c));
      putIfAny(out, "bridges", children);
      putIfAny(out, "fails", failsJson(b.fails));
      return out;
   }

   // `devices` holds the indices that write() grouped for this chassis. Number and slot count are
   // written only when given, so that a default stays a default.
   ordered_json chassisJson(size_t c, const std::vector<size_t>& devices) const
   {
      const tSimChassis& ch = m_system.chassis[c];
      ordered_json out = ordered_json::object();
      if (ch.numberGiven) out["number"] = ch.number;
      if (ch.slotsGiven) out["slots"] = ch.slots.size();
      if (ch.texts.count(kVendor)) out["vendor"] = textValue(ch.texts.at(kVendor));
      if (ch.texts.count(kModel)) out["model"] = textValue(ch.texts.at(kModel));
      // The chassis number among the attributes is dropped only when it repeats ch.number. For
      // chassis 2, a value of 2 is left out but a value of 5 stays under "u32".
      putIfAny(out, "u32", extraU32(
                              ch.u32, [&](uint32_t id, uint32_t v) { return id == kChassisNumber && v == ch.number; },
                              byId));
      putIfAny(out, "strings", extraTexts(ch.texts, [](uint32_t id) { return id == kVendor || id == kModel; }));
      putIfAny(out, "fails", failsJson(ch.fails));
      if (!ch.triggerBridges.empty()) out["triggerBridges"] = ch.triggerBridges.size();
      ordered_json failing = ordered_json::object();
      // JSON keys must be text. The map is walked by number, so slot 2 comes before slot 10, which
      // sorting the texts would reverse.
      for (const auto& f : ch.failingSlots) failing[std::to_string(f.first)] = f.second;
      putIfAny(out, "failingSlots", failing);
      ordered_json list = ordered_json::array();
      for (size_t d : devices) list.push_back(deviceJson(m_system.devices[d], ch.number));
      putIfAny(out, "devices", list);
      return out;
   }

   ordered_json deviceJson(const tSimDevice& d, uint32_t chassisNumber) const
   {
      // d.slot is an index from 0 while the file counts from 1, so index 0 is written as slot 1.
      const uint32_t slot = static_cast<uint32_t>(d.slot + 1);
      ordered_json out{{"slot", slot}};
      if (d.texts.count(kVendor)) out["vendor"] = textValue(d.texts.at(kVendor));
      if (d.texts.count(kModel)) out["model"] = textValue(d.texts.at(kModel));
      const bool address = putAddress(out, d.u32, {kBus, kDevice, kFunction});
      putIfAny(out, "u32", extraU32(
                              d.u32,
                              [&](uint32_t id, uint32_t v) {
                                 // Address parts are skipped only if putAddress wrote them all; a
                                 // device with just a bus and a device number keeps both here. The
                                 // chassis and slot numbers stay only where they differ from the
                                 // device's real place.
                                 return (address && id >= kBus && id <= kFunction) ||
                                        (id == kChassisNumber && v == chassisNumber) || (id == kSlotNumber && v == slot);
                              },
                              addressFirst));
      putIfAny(out, "strings", extraTexts(d.texts, [](uint32_t id) { return id == kVendor || id == kModel; }));
      ordered_json errors = ordered_json::object();
      putIfAny(errors, "u32", errorsJson(d.u32Errors, addressFirst));
      putIfAny(errors, "strings", errorsJson(d.textErrors, byId));
      putIfAny(out, "errors", errors);
      if (!d.comment.empty()) out["comment"] = d.comment;
      return out;
   }

   ordered_json finderJson(const tSimFinderItem& item) const
   {
      ordered_json out = ordered_json::object();
      if (!item.comment.empty()) out["comment"] = item.comment;
      // Null marks an item that has no kind attribute, which differs from kind 0.
      out["kind"] = item.u32.count(kFinderKind) ? ordered_json(item.u32.at(kFinderKind)) : ordered_json(nullptr);
      const bool address = putAddress(out, item.u32, {kFinderBus, kFinderDevice, kFinderFunction});
      if (item.texts.count(kFinderModel)) out["model"] = textValue(item.texts.at(kFinderModel));
      uint32_t listed = 0;
      if (item.u32.count(kFinderPortCount))
      {
         // The cap bounds the loop however large the count is. A count of 5000 lists 1968 ports,
         // and since 5000 is not equal to `listed`, the true count also stays under "u32".
         listed = std::min(item.u32.at(kFinderPortCount), kFinderPortSpace);
         out["ports"] = ordered_json::array();
         for (uint32_t p = 0; p < listed; ++p)
         {
            // A port with neither value nor label is still added as an empty object, because a
            // port's place in the array is its number.
            ordered_json port = ordered_json::object();
            if (item.u32.count(kFinderPortValue + p)) port["value"] = item.u32.at(kFinderPortValue + p);
            if (item.texts.count(kFinderPortLabel + p)) port["label"] = textValue(item.texts.at(kFinderPortLabel + p));
            out["ports"].push_back(port);
         }
      }
      if (item.u32.count(kFinderLinkValue)) out["linkValue"] = item.u32.at(kFinderLinkValue);
      putIfAny(out, "u32", extraU32(
                              item.u32,
                              [&](uint32_t id, uint32_t v) {
                                 // With no port count `listed` is 0, so stray port values remain
                                 // among the extras, as do values at or beyond the listed ports.
                                 // The text filter below treats labels the same way.
                                 return id == kFinderKind || id == kFinderLinkValue ||
                                        (address && (id == kFinderBus || id == kFinderDevice || id == kFinderFunction)) ||
                                        (id == kFinderPortCount && v == listed) ||
                                        (id >= kFinderPortValue && id < kFinderPortValue + listed);
                              },
                              finderReadingOrder));
      putIfAny(out, "strings", extraTexts(item.texts, [&](uint32_t id) {
                  return id == kFinderModel || (id >= kFinderPortLabel && id < kFinderPortLabel + listed);
               }));
      // One map holds the failing reads of both numbers and texts, which is why the reading order
      // ranks port values and labels together.
      putIfAny(out, "errors", errorsJson(item.errors, finderReadingOrder));
      return out;
   }

   // Zero for call or load means every one and is left out, as are false flags. The optional
   // fields are tested for presence, so a given count or value of 0 is written. The runtime
   // counter `seen` is not part of the file.
   static ordered_json faultJson(const tSimFault& f)
   {
      ordered_json out{{"entry", f.entry}};
      if (f.call) out["call"] = f.call;
      if (f.load) out["load"] = f.load;
      // An attribute id in hexadecimal; a bus, an item's number or a container's
      // kind as a number.
      if (f.attribute)
         out["attribute"] = f.entry.find("Attribute") != std::string::npos ? ordered_json(hexText(*f.attribute))
                                                                           : ordered_json(*f.attribute);
      if (f.status) out["status"] = *f.status;
      if (f.after) out["after"] = true;
      if (f.nullText) out["nullText"] = true;
      if (f.count) out["count"] = *f.count;
      if (f.skipOut) out["skipOut"] = true;
      if (f.text) out["text"] = *f.text;
      if (f.value) out["value"] = *f.value;
      return out;
   }

   const tSimSystem& m_system;
};

} // namespace

// The temporary tWriter lives until the full expression ends, and the returned JSON holds its own
// copies, so it does not depend on `system` afterwards.
ordered_json simSystemJson(const tSimSystem& system)
{
   return tWriter(system).write();
}

std::string writeSimSystem(const tSimSystem& system)
{
   return nZqTools::readableJson(simSystemJson(system));
}

} // namespace nZqSim_1_0
