// The PCI bridge tree as the driver answers it, through the plug-in's PCI
// wrapper, with every failure kept so that a replay fails alike.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pciBrdWrapper/PciBridgeAttributeIds.h"
#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tEntryTally.h"
#include "tools/zqsyscapture/tFailureRun.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/Exception.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysCapture {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cOpenBridgeGuard;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using nZqPciBrdWrapper_15_0::kBridgeLinkValue;
using nZqPciBrdWrapper_15_0::kBridgeLinkWidth;
using nZqPciBrdWrapper_15_0::kBridgePortValue;
using nZqPxiDriverTools_1_0::cSlotPath;

constexpr const char* kPciLibrary = "zqpcibrd.dll";
constexpr int32_t kPciNotSupported = -313005;


class tPciCapture
{
public:
   tPciCapture(cPciBrdWrapper_ex& pci, tUnread& unread) : _pci(pci), _unread(unread) {}

   // The tree; `faults` gets the calls that fail whatever they are asked about,
   // for a replay to fail alike.
   ordered_json capture(ordered_json& faults)
   {
      ordered_json roots = ordered_json::array();
      findSecondaryBuses(faults);
      std::vector<uint8_t> buses;
      if (const int32_t code = _unread.attempt("the PCI root buses", [&] { _pci.GetRootBuses(buses); }))
      {
         // Every bridge leads to a bus: the root buses are where the bridges
         // without a parent sit.
         faults.push_back(ordered_json{{"entry", "ZqPciBrd_GetRootBuses"}, {"status", code}});
         buses = rootsOfFoundBridges();
      }
      for (uint8_t bus : buses)
         _buses.insert(bus);
      for (uint8_t bus : buses)
      {
         ordered_json root{{"bus", bus}};
         std::vector<uint32_t> bridges;
         if (const int32_t code = _unread.attempt("the bridges on root bus " + std::to_string(bus),
                                                  [&] { _pci.GetBusChildren(bus, bridges); }))
         {
            root["fails"] = ordered_json{{"ZqPciBrd_GetBusChildren", code}};
            bridges = foundBridges([&](uint32_t b) { return parentOf(b) == kNone && primaryBusOf(b) == bus; });
         }
         ordered_json list = ordered_json::array();
         int rootNumber = -1;
         for (uint32_t bridge : bridges)
            list.push_back(captureBridge(bridge, rootNumber, nullptr, 0));
         placeUnknown(list);
         if (rootNumber >= 0)
            root["root"] = rootNumber;
         if (!list.empty())
            root["bridges"] = list;
         roots.push_back(root);
      }
      _bySlotPath.settle(faults, _unread, false);
      return roots;
   }

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
   }

   // The failure of a call about one bridge, kept for the replay to fail alike.
   template <class F>
   bool attempt(const std::string& what, const char* entry, ordered_json& fails, F&& read)
   {
      const int32_t code = _unread.attempt(what, read);
      if (code != 0)
         fails[entry] = code;
      return code == 0;
   }

   // Bridges on one bus whose address could not be read are placed at functions
   // that no bridge beside them uses, and said to be placed so.
   void placeUnknown(ordered_json& list)
   {
      std::set<unsigned> used;
      for (const ordered_json& b : list)
         if (!b["device"].is_null())
            used.insert(b["device"].get<unsigned>() * 8 + b["function"].get<unsigned>());
      unsigned next = 0;
      for (ordered_json& b : list)
      {
         if (!b["device"].is_null())
            continue;
         while (used.count(next))
            ++next;
         if (next >= 256)
            break;
         used.insert(next);
         b["device"] = next / 8;
         b["function"] = next % 8;
         const std::string placed = "device " + std::to_string(next / 8) + " function " + std::to_string(next % 8);
         b["comment"] = (b.contains("comment") ? b["comment"].get<std::string>() + "; " : std::string()) +
                        "address not read: placed at " + placed;
         _unread.notReplayed("the address of " + b["bridge"].get<std::string>() +
                             " is not known; a replay places it at " + placed);
      }
      for (ordered_json& b : list)
         b.erase("bridge");
   }

   static constexpr uint32_t kNone = 0xFFFFFFFFu;

   // The driver names no bridge's secondary bus directly: it is the bus for
   // which a bridge is the parent. Lookups that fail are kept as faults of
   // their bus, or as one fault when every bus fails alike.
   void findSecondaryBuses(ordered_json& faults)
   {
      std::map<unsigned, int32_t> failing;
      tFailureRun run(_unread);
      for (unsigned bus = 0; bus < 256; ++bus)
      {
         uint32_t bridge = kNone;
         try
         {
            _pci.FindParentBridgeForBus(static_cast<uint8_t>(bus), bridge);
            run.end();
            if (bridge != kNone)
            {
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
      bool alike = failing.size() == 256;
      for (const auto& f : failing)
         alike = alike && f.second == failing.begin()->second;
      if (alike)
         faults.push_back(
            ordered_json{{"entry", "ZqPciBrd_FindParentBridgeForBus"}, {"status", failing.begin()->second}});
      else
         for (const auto& f : failing)
            faults.push_back(
               ordered_json{{"entry", "ZqPciBrd_FindParentBridgeForBus"}, {"attribute", f.first}, {"status", f.second}});
      for (const auto& f : failing)
         _failingBuses.push_back(f.first);
   }

   // The bridges that lead to some bus, in the order of their buses, that `keep`.
   template <class F>
   std::vector<uint32_t> foundBridges(F keep)
   {
      std::vector<std::pair<uint8_t, uint32_t>> byBus;
      for (const auto& s : _secondary)
         byBus.push_back({s.second, s.first});
      std::sort(byBus.begin(), byBus.end());
      std::vector<uint32_t> out;
      for (const auto& b : byBus)
         if (keep(b.second))
            out.push_back(b.second);
      return out;
   }

   uint32_t parentOf(uint32_t bridge)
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

   int primaryBusOf(uint32_t bridge)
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

   std::vector<uint8_t> rootsOfFoundBridges()
   {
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

   // A secondary bus for a bridge whose bus the driver did not name: one of the
   // buses whose lookup failed (a replay fails it alike), else one unused.
   uint8_t unknownSecondary()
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

   // An attribute read: the value, nothing when the bridge does not have it, and
   // any other failure recorded (in the manifest and as the bridge's "errors").
   void attribute(uint32_t bridge, uint32_t id, const char* key, ordered_json& out, ordered_json& errors)
   {
      uint32_t value = 0;
      try
      {
         _pci.GetAttributeU32(bridge, id, &value);
         out[key] = value;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         if (e.code() == kPciNotSupported)
            return;
         errors[hex(id)] = e.code();
         _unread.add("attribute " + hex(id) + " of PCI bridge " + hex(bridge), e.code());
      }
   }

   static std::string textOf(const cSlotPath& path)
   {
      nZqPxiDriverTools_1_0::tTextBuffer text;
      tStatusRecord status;
      path.toText(text, status);
      return text.c_str();
   }

   // `above` is the slot path of the bridge above, or null for a bridge on a root
   // bus (or when the one above had none).
   ordered_json captureBridge(uint32_t bridge, int& rootNumber, const cSlotPath* above, int depth)
   {
      const std::string name = "PCI bridge " + hex(bridge);
      ordered_json b = ordered_json::object();
      ordered_json fails = ordered_json::object();
      uint8_t bus = 0, device = 0, function = 0;
      const bool placed = attempt("the address of " + name, "ZqPciBrd_GetBridgeAddress", fails,
                                  [&] { _pci.GetBridgeAddress(bridge, &bus, &device, &function); });
      cSlotPath path;
      const bool hasPath = attempt("the slot path of " + name, "ZqPciBrd_GetBridgeSlotPath", fails,
                                   [&] { _pci.GetBridgeSlotPath(bridge, path); });
      if (hasPath)
      {
         b["comment"] = textOf(path) + " (bridge " + hex(bridge) + ")";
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
               _unread.notReplayed("the lookup of the slot path \"" + textOf(path) + "\" gives " + hex(found) +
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
         device = static_cast<uint8_t>(path.getNode(0) >> 3);
         function = static_cast<uint8_t>(path.getNode(0) & 7);
      }
      b["device"] = known ? ordered_json(device) : ordered_json(nullptr);
      b["function"] = known ? ordered_json(function) : ordered_json(nullptr);
      b["bridge"] = name;
      auto secondary = _secondary.find(bridge);
      if (secondary != _secondary.end())
         b["secondary"] = secondary->second;
      else
      {
         const uint8_t given = unknownSecondary();
         b["secondary"] = given;
         _unread.notReplayed("the bus that " + name + " leads to is not known; a replay gives it bus " +
                             std::to_string(given));
      }

      ordered_json errors = ordered_json::object();
      attribute(bridge, kBridgeLinkValue, "link", b, errors);
      if (b.contains("link"))
         b["link"] = hex(b["link"].get<uint32_t>());
      attribute(bridge, kBridgePortValue, "port", b, errors);
      // The link width is measured on the live link: only while the bridge is open.
      if (attempt(name + " opened for its link width", "ZqPciBrd_OpenBridge", fails,
                  [&] { _pci.OpenBridge(bridge); }))
      {
         attribute(bridge, kBridgeLinkWidth, "width", b, errors);
         const int32_t closed = _pci.CloseBridge(bridge);
         if (closed < 0)
         {
            _unread.add("the closing of " + name, closed);
            fails["ZqPciBrd_CloseBridge"] = closed;
         }
      }
      else
      {
         // A bridge handed out together with a failure is closed all the same.
         cOpenBridgeGuard guard(_pci, bridge);
      }

      uint16_t ids[4] = {0, 0, 0, 0};
      if (attempt("the ids of " + name, "ZqPciBrd_GetBridgeIds", fails,
                  [&] { _pci.GetBridgeIds(bridge, &ids[0], &ids[1], &ids[2], &ids[3]); }) &&
          (ids[0] || ids[1] || ids[2] || ids[3]))
         b["ids"] = {hex(ids[0]), hex(ids[1]), hex(ids[2]), hex(ids[3])};
      if (!errors.empty())
         b["errors"] = errors;

      std::vector<uint32_t> children;
      // A tree deeper than there are buses is a loop in the driver's answers.
      if (depth < 256 && !attempt("the bridges below " + name, "ZqPciBrd_GetBridgeChildren", fails,
                                  [&] { _pci.GetBridgeChildren(bridge, children); }))
         children = foundBridges([&](uint32_t c) { return parentOf(c) == bridge; });
      ordered_json list = ordered_json::array();
      for (uint32_t child : children)
         list.push_back(captureBridge(child, rootNumber, hasPath ? &path : nullptr, depth + 1));
      placeUnknown(list);
      if (!list.empty())
         b["bridges"] = list;
      if (!fails.empty())
         b["fails"] = fails;
      return b;
   }

   cPciBrdWrapper_ex& _pci;
   tUnread& _unread;
   tEntryTally _bySlotPath{"ZqPciBrd_FindBridgeBySlotPath", "the lookup of each bridge by its slot path"};
   std::map<uint32_t, uint8_t> _secondary;
   std::set<unsigned> _buses;            // buses the capture gives a place
   std::vector<unsigned> _failingBuses;  // buses whose parent lookup failed
};

// The PCI address of every bridge of a captured tree.
inline void collectAddresses(const ordered_json& bridges, uint32_t bus, std::vector<std::array<uint32_t, 3>>& out)
{
   for (const ordered_json& b : bridges)
   {
      out.push_back({bus, b["device"].get<uint32_t>(), b["function"].get<uint32_t>()});
      if (b.contains("bridges"))
         collectAddresses(b["bridges"], b["secondary"].get<uint32_t>(), out);
   }
}

inline std::vector<std::array<uint32_t, 3>> bridgeAddresses(const ordered_json& roots)
{
   std::vector<std::array<uint32_t, 3>> out;
   if (roots.is_array())
      for (const ordered_json& root : roots)
         if (root.contains("bridges"))
            collectAddresses(root["bridges"], root["bus"].get<uint32_t>(), out);
   return out;
}

}  // namespace nZqSysCapture
