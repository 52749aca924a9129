#include "simulator/common/tSimSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <stdexcept>

namespace nZqSim_1_0
{

namespace
{

using nlohmann::json;

// A problem in the file, with the place where it lies ("chassis[0].slots").
struct tBadFile : std::runtime_error
{
   explicit tBadFile(const std::string& what) : std::runtime_error(what) {}
};

// Because this never returns, the readers can use it as the last statement of a branch that has no
// value to give, as at the end of readStatus.
[[noreturn]] void bad(const std::string& where, const std::string& what)
{
   throw tBadFile(where + ": " + what);
}

// Builds the place text step by step while the readers descend, so that a message can say
// "pci[0].bridges[1].device".
std::string at(const std::string& where, const std::string& key)
{
   return where.empty() ? key : where + "." + key;
}

std::string at(const std::string& where, size_t index)
{
   return where + "[" + std::to_string(index) + "]";
}

// Rejects keys outside the list, so that a misspelt optional key is reported and does not quietly
// fall back to its default. A new key must therefore be added to the caller's list as well as
// read.
void expectObject(const json& j, const std::string& where,
                  std::initializer_list<const char*> keys)
{
   if (!j.is_object()) bad(where, "must be an object");
   for (auto it = j.begin(); it != j.end(); ++it)
   {
      // "comment" is accepted with a value of any type in each object checked here. The attribute
      // maps do not pass through this check, so there it would be read as an attribute id and
      // fail.
      if (it.key() == "comment") continue;
      bool known = false;
      for (const char* k : keys) known = known || it.key() == k;
      if (!known)
      {
         std::string list;
         for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
         bad(at(where, it.key()), "unknown key (known here: " + list + ", comment)");
      }
   }
}

// The "comment" of an object (an object, before it is checked), for people;
// kept so that a file written again says it again.
std::string commentOf(const json& j)
{
   return j.contains("comment") && j["comment"].is_string() ? j["comment"].get<std::string>() : std::string();
}

const json& expectArray(const json& j, const std::string& where)
{
   if (!j.is_array()) bad(where, "must be an array");
   return j;
}

// A number written as a JSON number or as a text ("0x1F010", "42").
uint64_t readUnsigned(const json& j, const std::string& where, uint64_t max)
{
   uint64_t value = 0;
   if (j.is_number_unsigned())
      value = j.get<uint64_t>();
   else if (j.is_number_integer())
   {
      if (j.get<int64_t>() < 0) bad(where, "must not be negative");
      value = static_cast<uint64_t>(j.get<int64_t>());
   }
   else if (j.is_string())
   {
      const std::string& s = j.get_ref<const std::string&>();
      char* end = nullptr;
      // Only "0x" with something after it selects base 16. Otherwise the base is fixed at 10, so
      // "010" means ten and not the octal eight.
      bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
      // strtoull would skip a leading space and would wrap "-1" round to a huge value, so these
      // starts are refused before it is called.
      if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') bad(where, "\"" + s + "\" is not a number");
      value = std::strtoull(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
      if (*end != '\0' || end == s.c_str() + (hex ? 2 : 0))
         bad(where, "\"" + s + "\" is not a number (decimal, or hexadecimal with 0x)");
   }
   else
      bad(where, "must be a number (or a text such as \"0x1F010\")");
   if (value > max) bad(where, std::to_string(value) + " is too large (at most " + std::to_string(max) + ")");
   return value;
}

uint32_t readU32(const json& j, const std::string& where)
{
   // The limit given to readUnsigned is what keeps this narrowing from losing bits; readU8 relies
   // on the same.
   return static_cast<uint32_t>(readUnsigned(j, where, 0xFFFFFFFFu));
}

uint8_t readU8(const json& j, const std::string& where, unsigned max = 255)
{
   return static_cast<uint8_t>(readUnsigned(j, where, max));
}

// A status: a signed number, or a text (decimal, or the 32-bit pattern in hex).
int32_t readStatus(const json& j, const std::string& where)
{
   if (j.is_number_integer())
   {
      int64_t v = j.get<int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) bad(where, "is not a 32-bit status");
      return static_cast<int32_t>(v);
   }
   if (j.is_string())
   {
      const std::string& s = j.get_ref<const std::string&>();
      // A minus sign has to be handled here because readU32 refuses it. "-313003" is read as it
      // stands.
      if (!s.empty() && s[0] == '-')
      {
         char* end = nullptr;
         long long v = std::strtoll(s.c_str(), &end, 10);
         if (*end != '\0' || v < INT32_MIN) bad(where, "\"" + s + "\" is not a status");
         return static_cast<int32_t>(v);
      }
      // Without a sign the text is taken as a 32-bit pattern and reinterpreted: "0xFFFB3955"
      // becomes -313003, and "0xFFFFFFFF" becomes -1.
      return static_cast<int32_t>(readU32(j, where));
   }
   bad(where, "must be a status number");
}

bool readBool(const json& j, const std::string& where)
{
   if (!j.is_boolean()) bad(where, "must be true or false");
   return j.get<bool>();
}

// A text value; JSON null stands for a text that the library hands out as null.
// A text that is not UTF-8 is written {"text":"...","utf8":false}, one code
// point per byte (U+0000 to U+00FF), as the programs write such texts.
std::optional<std::string> readText(const json& j, const std::string& where)
{
   if (j.is_null()) return std::nullopt;
   if (j.is_object() && j.size() == 2 && j.contains("text") && j["text"].is_string() && j.contains("utf8") &&
       j["utf8"] == false)
   {
      const std::string& points = j["text"].get_ref<const std::string&>();
      std::string bytes;
      for (size_t i = 0; i < points.size(); ++i)
      {
         const unsigned char c = static_cast<unsigned char>(points[i]);
         if (c < 0x80)
            bytes += static_cast<char>(c);
         else if ((c == 0xC2 || c == 0xC3) && i + 1 < points.size())
            bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(points[++i]) & 0x3F));
         else
            bad(at(where, "text"), "must hold code points U+0000 to U+00FF only, one per byte");
      }
      return bytes;
   }
   if (!j.is_string()) bad(where, "must be a text, {\"text\":...,\"utf8\":false} or null");
   return j.get<std::string>();
}

// A status that must be a failure's.
int32_t readFailure(const json& j, const std::string& where)
{
   int32_t status = readStatus(j, where);
   if (status >= 0) bad(where, "must be a failure status (negative)");
   return status;
}

// The key is wrapped in a json text so that readU32 can convert it; "0x1000" and "4096" therefore
// name the same attribute. Entries already in the map under that id are overwritten, which callers
// use to let the general map override the named keys read before it.
void readU32Map(const json& j, const std::string& where, tU32Map& out)
{
   if (!j.is_object()) bad(where, "must be an object of \"attribute id\": value");
   for (auto it = j.begin(); it != j.end(); ++it)
      out[readU32(json(it.key()), at(where, it.key()))] = readU32(it.value(), at(where, it.key()));
}

void readErrorMap(const json& j, const std::string& where, tErrorMap& out)
{
   if (!j.is_object()) bad(where, "must be an object of \"attribute id\": status");
   for (auto it = j.begin(); it != j.end(); ++it)
   {
      int32_t status = readFailure(it.value(), at(where, it.key()));
      out[readU32(json(it.key()), at(where, it.key()))] = status;
   }
}

void readTextMap(const json& j, const std::string& where, tTextMap& out)
{
   if (!j.is_object()) bad(where, "must be an object of \"attribute id\": text");
   for (auto it = j.begin(); it != j.end(); ++it)
      out[readU32(json(it.key()), at(where, it.key()))] = readText(it.value(), at(where, it.key()));
}

// Calls that can fail on one bridge or bus, or lists of a chassis.
void readFailMap(const json& j, const std::string& where, std::initializer_list<const char*> names, tFailMap& out)
{
   expectObject(j, where, names);
   for (auto it = j.begin(); it != j.end(); ++it)
   {
      if (it.key() == "comment") continue;
      out[it.key()] = readFailure(it.value(), at(where, it.key()));
   }
}

const std::initializer_list<const char*> kBusCalls = {"ZqPciBrd_GetBusChildren", "ZqPciBrd_FindParentBridgeForBus"};
const std::initializer_list<const char*> kBridgeCalls = {
   "ZqPciBrd_GetBusChildren",  "ZqPciBrd_FindParentBridgeForBus", "ZqPciBrd_GetBridgeAddress",
   "ZqPciBrd_GetBridgeSlotPath", "ZqPciBrd_GetBridgeChildren",    "ZqPciBrd_GetBridgeParent",
   "ZqPciBrd_GetBridgeIds",    "ZqPciBrd_OpenBridge",             "ZqPciBrd_CloseBridge"};

// Gives each part eight bits, so bus 2, device 3, function 1 becomes 0x020301. readAddress takes
// the value apart with the same shifts; the two must change together.
uint32_t packAddress(uint32_t bus, uint32_t device, uint32_t function)
{
   return (bus << 16) | (device << 8) | function;
}

class tReader
{
public:
   explicit tReader(tSimSystem& system) : m_system(system) {}

   void read(const json& top)
   {
      expectObject(top, "(top)", {"pci", "chassis", "finder", "faults", "missing", "lacking"});
      if (top.contains("pci")) readPci(expectArray(top["pci"], "pci"));
      if (top.contains("chassis")) readChassis(expectArray(top["chassis"], "chassis"));
      if (top.contains("finder")) readFinder(expectArray(top["finder"], "finder"));
      if (top.contains("faults")) readFaults(expectArray(top["faults"], "faults"));
      if (top.contains("missing")) readMissing(expectArray(top["missing"], "missing"));
      if (top.contains("lacking")) readLacking(top["lacking"]);
   }

private:
   struct tPendingBridge
   {
      const json* j;
      std::string where;
   };

   void readPci(const json& roots)
   {
      // Bus numbers: given, or the next free one, depth first as firmware numbers them.
      m_nextBus = 0;
      for (size_t r = 0; r < roots.size(); ++r)
      {
         const json& jr = roots[r];
         std::string where = at("pci", r);
         expectObject(jr, where, {"bus", "root", "bridges", "endpoints", "fails"});
         tSimRootBus root;
         root.bus = jr.contains("bus") ? readU8(jr["bus"], at(where, "bus"))
                                       : busFrom(m_nextBus, where);
         root.rootGiven = jr.contains("root");
         root.root = root.rootGiven ? readU8(jr["root"], at(where, "root")) : static_cast<uint8_t>(r);
         claimBus(root.bus, where);
         if (jr.contains("fails")) readFailMap(jr["fails"], at(where, "fails"), kBusCalls, root.fails);
         m_nextBus = std::max<unsigned>(m_nextBus, root.bus + 1u);
         m_system.roots.push_back(root);
         if (jr.contains("endpoints"))
            readEndpoints(jr["endpoints"], at(where, "endpoints"), root.bus);
         if (jr.contains("bridges"))
         {
            const json& list = expectArray(jr["bridges"], at(where, "bridges"));
            for (size_t i = 0; i < list.size(); ++i)
            {
               int b = readBridge(list[i], at(at(where, "bridges"), i), r, -1, root.bus, root.root, {});
               m_system.roots.back().bridges.push_back(b);
            }
         }
      }
   }

   uint8_t busFrom(unsigned bus, const std::string& where)
   {
      // Called only when no number is given. It neither reserves the bus nor advances m_nextBus;
      // the caller does both once the number is settled.
      if (bus > 255) bad(where, "no bus number left (more than 256 buses)");
      return static_cast<uint8_t>(bus);
   }

   void claimBus(uint8_t bus, const std::string& where)
   {
      // Root buses and secondary buses share one set. A given number also fails here when an
      // automatic one took it earlier in the file.
      if (!m_buses.insert(bus).second) bad(where, "bus " + std::to_string(bus) + " is used twice");
   }

   void claimAddress(const std::string& name, uint8_t bus, uint8_t device, uint8_t function,
                     const std::string& where)
   {
      uint32_t packed = packAddress(bus, device, function);
      // Bridges and endpoints draw on the same addresses and the same names. An item without a
      // name only takes up its address, so there can be many of them.
      if (!m_functions.insert(packed).second)
         bad(where, "bus " + std::to_string(bus) + " device " + std::to_string(device) + " function " +
                       std::to_string(function) + " is used twice");
      if (!name.empty() && !m_system.addresses.emplace(name, packed).second)
         bad(where, "the name \"" + name + "\" is used twice");
   }

   // An endpoint leaves no object of its own in the system. It reserves its address and, when
   // named, becomes a target for "address" in the other sections.
   void readEndpoints(const json& list, const std::string& where, uint8_t bus)
   {
      expectArray(list, where);
      for (size_t i = 0; i < list.size(); ++i)
      {
         std::string w = at(where, i);
         expectObject(list[i], w, {"name", "device", "function"});
         std::string name;
         if (list[i].contains("name"))
         {
            if (!list[i]["name"].is_string()) bad(at(w, "name"), "must be a text");
            name = list[i]["name"].get<std::string>();
         }
         if (!list[i].contains("device")) bad(w, "\"device\" is missing");
         // PCI gives the device number five bits and the function three, hence the limits 31 and
         // 7.
         uint8_t device = readU8(list[i]["device"], at(w, "device"), 31);
         uint8_t function = list[i].contains("function") ? readU8(list[i]["function"], at(w, "function"), 7) : 0;
         claimAddress(name, bus, device, function, w);
      }
   }

   int readBridge(const json& j, const std::string& where, size_t rootIndex, int parent,
                  uint8_t bus, uint8_t rootNumber, const std::vector<uint8_t>& parentNodes)
   {
      expectObject(j, where, {"name", "device", "function", "secondary", "link", "port", "width",
                              "attributes", "errors", "ids", "bridges", "endpoints", "fails"});
      tSimBridge b;
      b.comment = commentOf(j);
      if (j.contains("name"))
      {
         if (!j["name"].is_string()) bad(at(where, "name"), "must be a text");
         b.name = j["name"].get<std::string>();
      }
      if (!j.contains("device")) bad(where, "\"device\" is missing");
      b.device = readU8(j["device"], at(where, "device"), 31);
      b.function = j.contains("function") ? readU8(j["function"], at(where, "function"), 7) : 0;
      b.bus = bus;
      b.parent = parent;
      b.rootIndex = rootIndex;
      b.root = rootNumber;
      b.nodes.push_back(static_cast<uint8_t>(b.device * 8 + b.function));
      b.nodes.insert(b.nodes.end(), parentNodes.begin(), parentNodes.end());
      claimAddress(b.name, b.bus, b.device, b.function, where);
      b.secondary = j.contains("secondary") ? readU8(j["secondary"], at(where, "secondary"))
                                            : busFrom(m_nextBus, where);
      claimBus(b.secondary, where);
      m_nextBus = std::max<unsigned>(m_nextBus, b.secondary + 1u);
      if (j.contains("link")) b.attributes[0x20000000] = readU32(j["link"], at(where, "link"));
      if (j.contains("port")) b.attributes[0x20000300] = readU32(j["port"], at(where, "port"));
      if (j.contains("width")) b.attributes[0x20000b00] = readU32(j["width"], at(where, "width"));
      if (j.contains("attributes")) readU32Map(j["attributes"], at(where, "attributes"), b.attributes);
      if (j.contains("errors")) readErrorMap(j["errors"], at(where, "errors"), b.errors);
      if (j.contains("fails")) readFailMap(j["fails"], at(where, "fails"), kBridgeCalls, b.fails);
      if (j.contains("ids"))
      {
         const json& ids = expectArray(j["ids"], at(where, "ids"));
         if (ids.size() != 4) bad(at(where, "ids"), "must hold four values (vendor, device, subsystem vendor, subsystem device)");
         for (size_t i = 0; i < 4; ++i)
            b.ids[i] = static_cast<uint16_t>(readUnsigned(ids[i], at(at(where, "ids"), i), 0xFFFF));
      }
      int index = static_cast<int>(m_system.bridges.size());
      b.id = kFirstBridgeId + static_cast<uint32_t>(index);
      std::vector<uint8_t> nodes = b.nodes;
      uint8_t secondary = b.secondary;
      m_system.bridges.push_back(b);
      if (j.contains("endpoints")) readEndpoints(j["endpoints"], at(where, "endpoints"), secondary);
      if (j.contains("bridges"))
      {
         const json& list = expectArray(j["bridges"], at(where, "bridges"));
         for (size_t i = 0; i < list.size(); ++i)
         {
            int child = readBridge(list[i], at(at(where, "bridges"), i), rootIndex, index, secondary,
                                   rootNumber, nodes);
            m_system.bridges[index].children.push_back(child);
         }
      }
      uint8_t subordinate = secondary;
      for (int child : m_system.bridges[index].children)
         subordinate = std::max(subordinate, m_system.bridges[child].subordinate);
      m_system.bridges[index].subordinate = subordinate;
      return index;
   }

   // "address": a name from the PCI tree, or [bus, device, function].
   void readAddress(const json& j, const std::string& where, uint32_t& bus, uint32_t& device,
                    uint32_t& function)
   {
      if (j.is_string())
      {
         auto found = m_system.addresses.find(j.get<std::string>());
         if (found == m_system.addresses.end())
            bad(where, "no bridge or endpoint named \"" + j.get<std::string>() + "\" in \"pci\"");
         // Undoes packAddress: 0x020301 gives bus 2, device 3, function 1.
         bus = found->second >> 16;
         device = (found->second >> 8) & 0xFF;
         function = found->second & 0xFF;
         return;
      }
      if (!j.is_array() || j.size() != 3)
         bad(where, "must be the name of a bridge or endpoint, or [bus, device, function]");
      // Numbers are taken as given, up to 32 bits each, and are not looked up in the PCI tree. A
      // file can thus describe a device at an address where "pci" has nothing.
      bus = readU32(j[0], at(where, 0));
      device = readU32(j[1], at(where, 1));
      function = readU32(j[2], at(where, 2));
   }

   void readChassis(const json& list)
   {
      std::set<uint32_t> numbers;
      for (size_t c = 0; c < list.size(); ++c)
      {
         const json& jc = list[c];
         std::string where = at("chassis", c);
         expectObject(jc, where, {"number", "slots", "vendor", "model", "triggerBridges", "devices",
                                  "u32", "strings", "fails", "failingSlots"});
         tSimChassis ch;
         ch.numberGiven = jc.contains("number");
         ch.slotsGiven = jc.contains("slots");
         ch.number = jc.contains("number") ? readU32(jc["number"], at(where, "number"))
                                           : static_cast<uint32_t>(c + 1);
         if (!numbers.insert(ch.number).second) bad(where, "chassis number " + std::to_string(ch.number) + " is used twice");
         if (jc.contains("fails")) readFailMap(jc["fails"], at(where, "fails"), {"slots", "triggerBridges"}, ch.fails);
         // A chassis whose slot list fails has the slots it is given, none by default.
         uint32_t slotCount = jc.contains("slots") ? readU32(jc["slots"], at(where, "slots"))
                              : ch.fails.count("slots") ? 0 : 18;
         if (slotCount > 255) bad(at(where, "slots"), "at most 255 slots");
         ch.u32[0x1000] = ch.number;
         if (jc.contains("vendor")) ch.texts[0x1000] = readText(jc["vendor"], at(where, "vendor"));
         if (jc.contains("model")) ch.texts[0x1001] = readText(jc["model"], at(where, "model"));
         if (jc.contains("u32")) readU32Map(jc["u32"], at(where, "u32"), ch.u32);
         if (jc.contains("strings")) readTextMap(jc["strings"], at(where, "strings"), ch.texts);
         for (uint32_t s = 1; s <= slotCount; ++s)
         {
            tSimSlot slot;
            slot.number = s;
            slot.u32[0x2008] = s;
            slot.u32[0x1000] = ch.number;
            ch.slots.push_back(slot);
         }
         uint32_t triggers = jc.contains("triggerBridges")
                                ? readU32(jc["triggerBridges"], at(where, "triggerBridges")) : 0;
         for (uint32_t t = 0; t < triggers && t < 64; ++t)
         {
            tSimTriggerBridge tb;
            tb.u32[0x1000] = ch.number;
            tb.u32[0x4000] = t + 1;
            ch.triggerBridges.push_back(tb);
         }
         if (jc.contains("failingSlots"))
         {
            const json& failing = jc["failingSlots"];
            const std::string w = at(where, "failingSlots");
            if (!failing.is_object()) bad(w, "must be an object of \"slot number\": status");
            for (auto it = failing.begin(); it != failing.end(); ++it)
            {
               uint32_t slot = readU32(json(it.key()), at(w, it.key()));
               if (slot < 1 || slot > ch.slots.size())
                  bad(at(w, it.key()), "the chassis has slots 1 to " + std::to_string(ch.slots.size()));
               ch.failingSlots[slot] = readFailure(it.value(), at(w, it.key()));
            }
         }
         m_system.chassis.push_back(ch);
         if (jc.contains("devices"))
         {
            const json& devices = expectArray(jc["devices"], at(where, "devices"));
            for (size_t d = 0; d < devices.size(); ++d)
               readDevice(devices[d], at(at(where, "devices"), d), c);
         }
      }
   }

   void readDevice(const json& j, const std::string& where, size_t c)
   {
      expectObject(j, where, {"slot", "vendor", "model", "address", "u32", "strings", "errors"});
      tSimChassis& ch = m_system.chassis[c];
      if (!j.contains("slot")) bad(where, "\"slot\" is missing");
      uint32_t slotNumber = readU32(j["slot"], at(where, "slot"));
      if (slotNumber < 1 || slotNumber > ch.slots.size())
         bad(at(where, "slot"), "the chassis has slots 1 to " + std::to_string(ch.slots.size()));
      tSimDevice d;
      d.comment = commentOf(j);
      d.chassis = c;
      d.slot = slotNumber - 1;
      d.u32[0x1000] = ch.number;
      d.u32[0x2008] = slotNumber;
      if (j.contains("address"))
      {
         uint32_t bus, device, function;
         readAddress(j["address"], at(where, "address"), bus, device, function);
         d.u32[0x3000] = bus;
         d.u32[0x3001] = device;
         d.u32[0x3002] = function;
      }
      if (j.contains("vendor")) d.texts[0x1000] = readText(j["vendor"], at(where, "vendor"));
      if (j.contains("model")) d.texts[0x1001] = readText(j["model"], at(where, "model"));
      if (j.contains("u32")) readU32Map(j["u32"], at(where, "u32"), d.u32);
      if (j.contains("strings")) readTextMap(j["strings"], at(where, "strings"), d.texts);
      if (j.contains("errors"))
      {
         // u32 and text attributes share ids (0x1000 is the chassis number and the vendor)
         const json& errors = j["errors"];
         expectObject(errors, at(where, "errors"), {"u32", "strings"});
         if (errors.contains("u32")) readErrorMap(errors["u32"], at(at(where, "errors"), "u32"), d.u32Errors);
         if (errors.contains("strings"))
            readErrorMap(errors["strings"], at(at(where, "errors"), "strings"), d.textErrors);
      }
      ch.slots[d.slot].devices.push_back(m_system.devices.size());
      m_system.devices.push_back(d);
   }

   void readFinder(const json& list)
   {
      for (size_t i = 0; i < list.size(); ++i)
      {
         const json& j = list[i];
         std::string where = at("finder", i);
         expectObject(j, where, {"kind", "address", "model", "ports", "linkValue", "u32", "strings", "errors"});
         tSimFinderItem item;
         item.comment = commentOf(j);
         if (!j.contains("kind")) bad(where, "\"kind\" is missing (0xF000 or 1 for link devices)");
         // null: an item whose kind is not supported
         if (!j["kind"].is_null()) item.u32[0] = readU32(j["kind"], at(where, "kind"));
         if (j.contains("address"))
         {
            uint32_t bus, device, function;
            readAddress(j["address"], at(where, "address"), bus, device, function);
            item.u32[0xF000F010] = bus;
            item.u32[0xF000F020] = device;
            item.u32[0xF000F030] = function;
         }
         if (j.contains("model")) item.texts[1] = readText(j["model"], at(where, "model"));
         if (j.contains("linkValue")) item.u32[0x1F010] = readU32(j["linkValue"], at(where, "linkValue"));
         if (j.contains("ports"))
         {
            const json& ports = expectArray(j["ports"], at(where, "ports"));
            item.u32[0xF000F040] = static_cast<uint32_t>(ports.size());
            for (size_t p = 0; p < ports.size(); ++p)
            {
               std::string w = at(at(where, "ports"), p);
               expectObject(ports[p], w, {"value", "label"});
               if (ports[p].contains("value"))
                  item.u32[0xF000F050 + static_cast<uint32_t>(p)] = readU32(ports[p]["value"], at(w, "value"));
               if (ports[p].contains("label"))
                  item.texts[0xF000F830 + static_cast<uint32_t>(p)] = readText(ports[p]["label"], at(w, "label"));
            }
         }
         if (j.contains("u32")) readU32Map(j["u32"], at(where, "u32"), item.u32);
         if (j.contains("strings")) readTextMap(j["strings"], at(where, "strings"), item.texts);
         if (j.contains("errors")) readErrorMap(j["errors"], at(where, "errors"), item.errors);
         m_system.finderItems.push_back(item);
      }
   }

   void readFaults(const json& list)
   {
      for (size_t i = 0; i < list.size(); ++i)
      {
         const json& j = list[i];
         std::string where = at("faults", i);
         expectObject(j, where, {"entry", "call", "load", "attribute", "status", "after", "nullText", "count",
                                  "skipOut", "text", "value"});
         tSimFault f;
         if (!j.contains("entry") || !j["entry"].is_string()) bad(where, "\"entry\" (the entry point's name) is missing");
         f.entry = j["entry"].get<std::string>();
         if (j.contains("call"))
         {
            f.call = readU32(j["call"], at(where, "call"));
            // tSimRuntime::fault takes 0 to mean that any call matches, and likewise any load, so
            // a written 0 would silently widen the fault.
            if (f.call == 0) bad(at(where, "call"), "calls count from 1");
         }
         if (j.contains("load"))
         {
            f.load = readU32(j["load"], at(where, "load"));
            if (f.load == 0) bad(at(where, "load"), "loads count from 1");
         }
         if (j.contains("attribute")) f.attribute = readU32(j["attribute"], at(where, "attribute"));
         if (j.contains("status")) f.status = readStatus(j["status"], at(where, "status"));
         if (j.contains("after")) f.after = readBool(j["after"], at(where, "after"));
         if (j.contains("nullText")) f.nullText = readBool(j["nullText"], at(where, "nullText"));
         if (j.contains("count")) f.count = readU32(j["count"], at(where, "count"));
         if (j.contains("skipOut")) f.skipOut = readBool(j["skipOut"], at(where, "skipOut"));
         if (j.contains("text"))
         {
            if (!j["text"].is_string()) bad(at(where, "text"), "must be a text");
            f.text = j["text"].get<std::string>();
         }
         // This value may use the full 64 bits, since it can replace a handle as well as a number.
         if (j.contains("value")) f.value = readUnsigned(j["value"], at(where, "value"), UINT64_MAX);
         // "after" is not in this test because it only moves the moment at which "status" applies.
         // "nullText" or "skipOut" set to false does not count as something to do either.
         if (!f.status && !f.nullText && !f.count && !f.skipOut && !f.text && !f.value)
            bad(where, "says nothing to do (give \"status\", \"nullText\", \"text\", \"value\", \"count\" or \"skipOut\")");
         // The order of the file is kept and matters: when several faults fit a call,
         // tSimRuntime::fault returns the first one in the list.
         m_system.faults.push_back(f);
      }
   }

   void readMissing(const json& list)
   {
      for (size_t i = 0; i < list.size(); ++i)
      {
         std::string where = at("missing", i);
         const std::string name = list[i].is_string() ? list[i].get<std::string>() : std::string();
         // The names are compared exactly, with lower-case letters and the ".dll" ending, because
         // isMissing later searches for just this form.
         if (name != "zqkvxf.dll" && name != "zqpcibrd.dll" && name != "zqqpxi.dll")
            bad(where, "must be \"zqkvxf.dll\", \"zqpcibrd.dll\" or \"zqqpxi.dll\"");
         m_system.missing.push_back(name);
      }
   }

   // {"zqpcibrd.dll": ["ZqPciBrd_GetAttributeU32"]}: entry points a library
   // loads without.
   void readLacking(const json& j)
   {
      if (!j.is_object()) bad("lacking", "must be an object: library file name -> entry point names");
      for (auto it = j.begin(); it != j.end(); ++it)
      {
         const std::string where = "lacking." + it.key();
         if (it.key() != "zqkvxf.dll" && it.key() != "zqpcibrd.dll" && it.key() != "zqqpxi.dll")
            bad(where, "must be \"zqkvxf.dll\", \"zqpcibrd.dll\" or \"zqqpxi.dll\"");
         const json& names = expectArray(it.value(), where);
         for (size_t i = 0; i < names.size(); ++i)
         {
            if (!names[i].is_string() || names[i].get<std::string>().empty())
               bad(at(where, i), "must be an entry point's name");
            m_system.lacking[it.key()].push_back(names[i].get<std::string>());
         }
      }
   }

   // The caller's object, filled directly. After an exception it holds whatever had been read by
   // then, until readSimSystem resets it.
   tSimSystem& m_system;
   // The next automatic bus number, one above the highest claimed so far. It is wider than a byte
   // because it reaches 256 when bus 255 is in use.
   unsigned m_nextBus = 0;
   std::set<uint8_t> m_buses;
   // Addresses in the form of packAddress.
   std::set<uint32_t> m_functions;
};

std::string placeOf(const std::string& text, size_t offset)
{
   size_t line = 1, column = 1;
   for (size_t i = 0; i < offset && i < text.size(); ++i)
   {
      if (text[i] == '\n') { ++line; column = 1; }
      else ++column;
   }
   return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

int32_t failureIn(const tFailMap& fails, const char* entry)
{
   auto found = fails.find(entry);
   return found == fails.end() ? 0 : found->second;
}

bool isMissing(const tSimSystem& system, const std::string& library)
{
   // The list holds file names, while callers pass the bare library name: "zqqpxi" is looked up as
   // "zqqpxi.dll".
   return std::find(system.missing.begin(), system.missing.end(), library + ".dll") != system.missing.end();
}

bool readSimSystem(const std::string& text, tSimSystem& system, std::string& error)
{
   // Starts from defaults, so nothing of an earlier read is mixed into this one.
   system = tSimSystem();
   try
   {
      json top = json::parse(text, nullptr, true, /*ignore_comments=*/true);
      tReader(system).read(top);
      return true;
   }
   catch (const json::parse_error& e)
   {
      // The parser's byte position counts from 1, while placeOf expects an offset from 0. A
      // position of 0 is kept as it is, since subtracting would wrap round.
      error = "not valid JSON at " + placeOf(text, e.byte > 0 ? e.byte - 1 : 0);
   }
   catch (const tBadFile& e)
   {
      error = e.what();
   }
   catch (const std::exception& e)
   {
      // Takes what the two handlers above leave, such as the JSON library's other exceptions. It
      // has to stay last because both earlier types derive from std::exception.
      error = e.what();
   }
   // Reached only after a failure: drops what the reader had stored before it threw.
   system = tSimSystem();
   return false;
}

} // namespace nZqSim_1_0
