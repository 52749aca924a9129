// zqsyscapture: records what the platform's three libraries and the hardware
// description folders say on this machine, as a system folder that the simulated
// platform replays anywhere (laid out like a sample under systems/).
//
//   zqsyscapture [--out FOLDER] [--name NAME] [--no-machine-name]
//
// The folder gets system.json (the simulator's system file), "rm" and "chassis"
// (copies of the two registered description folders) and manifest.json (when,
// from which machine, the libraries' paths and versions, the registry values,
// and everything that could not be read, with its code).
//
// Reading only: nothing is written to a driver and nothing to the registry. A
// failure on one item is recorded and the capture goes on.
//
// Exit codes: 0 everything was read; 1 the capture is complete but something
// could not be read (listed in the manifest and on standard error); 2 a usage
// error or the folder cannot be written.
#include <windows.h>

#include <bcrypt.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "pxipaths/cPxiFilePaths.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "zqapal/quarks/library/tLibraryHandle.h"
#include "zqerr/Exception.h"
#include "zqerr/tStatus.h"
#include "zqerr/tStatusRecord.h"
#include "zqqpxi/zqqpxi.h"
#include "tools/common/tDeviceJson.h"
#include "tools/common/tDeviceList.h"
#include "tools/common/tPluginLibrary.h"

using nlohmann::ordered_json;
using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cOpenBridgeGuard;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using nZqPxiDriverTools_1_0::cSlotPath;

namespace {

const char* const kFinderLibrary = "zqkvxf.dll";
const char* const kPciLibrary = "zqpcibrd.dll";
const char* const kQueryLibrary = "zqqpxi.dll";

// Finder attributes (u32 unless said).
constexpr uint32_t kFinderKind = 0;
constexpr uint32_t kFinderModel = 1;  // text
constexpr uint32_t kFinderBus = 0xF000F010u;
constexpr uint32_t kFinderDevice = 0xF000F020u;
constexpr uint32_t kFinderFunction = 0xF000F030u;
constexpr uint32_t kFinderPortCount = 0xF000F040u;
constexpr uint32_t kFinderPortValue = 0xF000F050u;  // + port index
constexpr uint32_t kFinderPortLabel = 0xF000F830u;  // + port index, text
constexpr uint32_t kFinderLinkValue = 0x1F010u;
constexpr int32_t kFinderNotSupported = -55003;
constexpr uint32_t kFinderKindPorts = 0xF000;
// Items beyond these are not captured: a finder that claims more is broken, and
// its claim is kept.
constexpr uint32_t kMaxFinderItems = 1024;

// PCI bridge attributes.
constexpr uint32_t kBridgeLink = 0x20000000u;
constexpr uint32_t kBridgePort = 0x20000300u;
constexpr uint32_t kBridgeWidth = 0x20000b00u;
constexpr int32_t kPciNotSupported = -313005;

// Query library attributes and codes.
constexpr uint32_t kChassisNumber = 0x1000;  // u32 of chassis, slots, devices
constexpr uint32_t kSlotNumber = 0x2008;     // u32 of slots and devices
constexpr uint32_t kBusNumber = 0x3000;
constexpr uint32_t kDeviceNumber = 0x3001;
constexpr uint32_t kFunctionNumber = 0x3002;
constexpr uint32_t kVendorName = 0x1000;  // text
constexpr uint32_t kModelName = 0x1001;   // text
constexpr int32_t kQueryNotSupported = -380752;
constexpr int32_t kQueryNotFound = -380751;

std::string hex(uint32_t value)
{
   char text[16];
   std::snprintf(text, sizeof text, "0x%X", value);
   return text;
}

// A PCI address as one triple when all three parts were read; otherwise the
// parts that were, each under its attribute id among the extra values.
void putAddress(ordered_json& out, ordered_json& extra, const uint32_t (&ids)[3], const bool (&read)[3],
                const uint32_t (&address)[3])
{
   if (read[0] && read[1] && read[2])
   {
      out["address"] = {address[0], address[1], address[2]};
      return;
   }
   for (int i = 0; i < 3; ++i)
      if (read[i])
         extra[hex(ids[i])] = address[i];
}

std::string narrow(const std::wstring& text, UINT codePage = CP_UTF8)
{
   if (text.empty())
      return std::string();
   const int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
   std::string out(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
   if (n > 0)
      WideCharToMultiByte(codePage, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
   out.resize(std::strlen(out.c_str()));
   return out;
}

std::wstring widen(const std::string& text, UINT codePage)
{
   if (text.empty())
      return std::wstring();
   const int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
   std::wstring out(n > 0 ? static_cast<size_t>(n) : 1u, L'\0');
   if (n > 0)
      MultiByteToWideChar(codePage, 0, text.c_str(), -1, &out[0], n);
   out.resize(std::wcslen(out.c_str()));
   return out;
}

// What could not be read, and what was read but a system file cannot say: two
// lists for the manifest, in the order of the capture.
class tUnread
{
public:
   void add(const std::string& what, int32_t code)
   {
      _list.push_back(ordered_json{{"what", what}, {"code", code}});
      std::fprintf(stderr, "zqsyscapture: cannot read %s: %ld\n", what.c_str(), static_cast<long>(code));
   }
   void notReplayed(const std::string& what)
   {
      _notReplayed.push_back(what);
      std::fprintf(stderr, "zqsyscapture: a replay differs: %s\n", what.c_str());
   }
   // Runs a read that raises a driver's status; a raised status is recorded and
   // returned (0 when the read worked).
   template <class F>
   int32_t attempt(const std::string& what, F&& read)
   {
      try
      {
         read();
         return 0;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         add(what, e.code());
         return e.code() < 0 ? e.code() : -1;
      }
   }
   bool empty() const { return _list.empty() && _notReplayed.empty(); }
   const ordered_json& list() const { return _list; }
   const ordered_json& notReplayedList() const { return _notReplayed; }

private:
   ordered_json _list = ordered_json::array();
   ordered_json _notReplayed = ordered_json::array();
};

// Consecutive items that fail alike are said once: "finder items 3 to 4095".
class tFailureRun
{
public:
   explicit tFailureRun(tUnread& unread) : _unread(unread) {}
   ~tFailureRun() { end(); }

   // `what` and `whats` name one and several ("finder item", "finder items").
   void add(const std::string& what, const std::string& whats, uint32_t number, int32_t code)
   {
      if (_count > 0 && (what != _what || code != _code || number != _last + 1))
         end();
      if (_count == 0)
      {
         _what = what;
         _whats = whats;
         _first = number;
         _code = code;
      }
      _last = number;
      ++_count;
   }

   void end()
   {
      if (_count == 0)
         return;
      _unread.add(_count == 1 ? _what + " " + std::to_string(_first)
                              : _whats + " " + std::to_string(_first) + " to " + std::to_string(_last),
                  _code);
      _count = 0;
   }

private:
   tUnread& _unread;
   std::string _what, _whats;
   uint32_t _first = 0, _last = 0, _count = 0;
   int32_t _code = 0;
};

// The path and file version of a loaded library.
ordered_json libraryFacts(HMODULE module)
{
   ordered_json facts = ordered_json::object();
   wchar_t path[MAX_PATH];
   const DWORD n = module ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
   if (n == 0 || n >= MAX_PATH)
      return facts;
   facts["path"] = narrow(std::wstring(path, n));
   facts["version"] = nullptr;
   DWORD ignored = 0;
   const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
   std::vector<char> data(size);
   VS_FIXEDFILEINFO* info = nullptr;
   UINT infoSize = 0;
   if (size > 0 && GetFileVersionInfoW(path, 0, size, data.data()) &&
       VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) && info &&
       infoSize >= sizeof(VS_FIXEDFILEINFO))
   {
      char text[64];
      std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                    static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                    static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
                    static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
      facts["version"] = text;
   }
   return facts;
}

// ---- the PCI bridge tree -------------------------------------------------------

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
         if (primaryBusOf(bridge) >= 0)
            roots.insert(static_cast<uint8_t>(primaryBusOf(bridge)));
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
         if (placed && (above || depth == 0) && (status.isFatal() || derived != path))
            _unread.notReplayed("the slot path of " + name + " is \"" + textOf(path) + "\"; a replay gives \"" +
                                textOf(derived) + "\"");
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
         const uint8_t placed = unknownSecondary();
         b["secondary"] = placed;
         _unread.notReplayed("the bus that " + name + " leads to is not known; a replay gives it bus " +
                             std::to_string(placed));
      }

      ordered_json errors = ordered_json::object();
      attribute(bridge, kBridgeLink, "link", b, errors);
      if (b.contains("link"))
         b["link"] = hex(b["link"].get<uint32_t>());
      attribute(bridge, kBridgePort, "port", b, errors);
      // The link width is measured on the live link: only while the bridge is open.
      if (attempt("PCI bridge " + hex(bridge) + " opened for its link width", "ZqPciBrd_OpenBridge", fails,
                  [&] { _pci.OpenBridge(bridge); }))
      {
         attribute(bridge, kBridgeWidth, "width", b, errors);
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
   std::map<uint32_t, uint8_t> _secondary;
   std::set<unsigned> _buses;            // buses the capture gives a place
   std::vector<unsigned> _failingBuses;  // buses whose parent lookup failed
};

// ---- the finder's items ----------------------------------------------------------

class tFinderCapture
{
public:
   // The wrapper opens the finder's list as the plug-in does (keeping one kind,
   // which the capture does not use: it lists every kind).
   explicit tFinderCapture(tUnread& unread) : _unread(unread), _finder(kFinderKindPorts, _opened) {}

   // The library's facts; false when it cannot be loaded or lacks an entry point
   // of its list (then it is missing for a replay).
   bool load(ordered_json& facts)
   {
      facts = libraryFacts(GetModuleHandleA(kFinderLibrary));
      if (_opened.isFatal() && !_finder.isLibraryLoaded())
      {
         _unread.add(std::string("the library ") + kFinderLibrary, _opened.code);
         return false;
      }
      if (_opened.isFatal() && std::strstr(_opened.file, "cFinderWrapper") == nullptr)
      {
         _unread.add(std::string("the library ") + kFinderLibrary, _opened.code);
         return false;
      }
      return true;
   }

   // Every item of the list, of every kind, with the attributes the plug-in reads
   // (at most kMaxFinderItems); `faults` gets what a replay must fail alike.
   ordered_json capture(ordered_json& faults)
   {
      ordered_json items = ordered_json::array();
      if (_opened.isFatal())
      {
         // The list itself fails: so must the replay's.
         _unread.add("the finder's list", _opened.code);
         faults.push_back(ordered_json{{"entry", "nZQPXIFINDER100_openList"}, {"status", _opened.code}});
         return items;
      }
      const uint32_t count = _finder.getListCount();
      std::vector<tFinderListing> listing;
      tStatusRecord status;
      _finder.listItems(listing, kMaxFinderItems, status);
      if (status.isFatal())
      {
         _unread.add("the finder's list", status.code);
         return items;
      }
      if (count > listing.size())
      {
         // The replay's list claims as many; the items beyond are not there.
         faults.push_back(ordered_json{{"entry", "nZQPXIFINDER100_openList"}, {"count", count}});
         _unread.notReplayed("the finder lists " + std::to_string(count) + " items; the capture keeps the first " +
                             std::to_string(listing.size()));
      }
      tFailureRun run(_unread);
      for (const tFinderListing& listed : listing)
      {
         if (listed.itemStatus < 0 || listed.item == 0)
         {
            // A stand-in that keeps the item's place, and the failure the
            // finder gave for it.
            run.add("finder item", "finder items", listed.number, listed.itemStatus);
            items.push_back(ordered_json{{"comment", "an item the finder did not hand out"}, {"kind", nullptr}});
            ordered_json fault{{"entry", "nZQPXIFINDER100_getNthItem"}, {"attribute", listed.number}};
            if (listed.itemStatus < 0)
               fault["status"] = listed.itemStatus;
            else
               fault["value"] = 0;
            faults.push_back(fault);
            continue;
         }
         run.end();
         items.push_back(captureItem(listed));
      }
      run.end();
      return items;
   }

private:
   // Failures other than "not supported" go to the manifest and the item's "errors".
   bool failed(int32_t code, uint32_t id, uint32_t n, ordered_json& errors)
   {
      if (code >= 0)
         return false;
      if (code != kFinderNotSupported)
      {
         errors[hex(id)] = code;
         _unread.add("attribute " + hex(id) + " of finder item " + std::to_string(n), code);
      }
      return true;
   }

   static int32_t codeOf(const tStatusRecord& status) { return status.code; }

   bool u32(tFinderItem item, uint32_t id, uint32_t n, uint32_t& value, ordered_json& errors)
   {
      value = 0;
      tStatusRecord status;
      _finder.getU32Attribute(item, id, &value, status);
      return !failed(codeOf(status), id, n, errors);
   }

   // The text as JSON (null for a null text); false when it cannot be read.
   bool text(tFinderItem item, uint32_t id, uint32_t n, ordered_json& value, ordered_json& errors)
   {
      const char* t = nullptr;
      tStatusRecord status;
      _finder.getStringAttribute(item, id, &t, status);
      if (failed(codeOf(status), id, n, errors))
         return false;
      value = t ? ordered_json(std::string(t)) : ordered_json(nullptr);
      return true;
   }

   ordered_json captureItem(const tFinderListing& listed)
   {
      const tFinderItem item = listed.item;
      const uint32_t n = listed.number;
      ordered_json out = ordered_json::object();
      ordered_json errors = ordered_json::object();
      uint32_t value = 0;
      // The kind as the listing read it.
      if (listed.kindStatus >= 0)
         out["kind"] = listed.kind;
      else
      {
         out["kind"] = nullptr;
         failed(listed.kindStatus, kFinderKind, n, errors);
      }
      uint32_t address[3] = {0, 0, 0};
      const bool read[3] = {u32(item, kFinderBus, n, address[0], errors),
                            u32(item, kFinderDevice, n, address[1], errors),
                            u32(item, kFinderFunction, n, address[2], errors)};
      ordered_json extra = ordered_json::object();
      putAddress(out, extra, {kFinderBus, kFinderDevice, kFinderFunction}, read, address);
      ordered_json model;
      if (text(item, kFinderModel, n, model, errors))
         out["model"] = model;
      uint32_t ports = 0;
      if (u32(item, kFinderPortCount, n, ports, errors))
      {
         ordered_json list = ordered_json::array();
         // The count is the finder's word; a port list longer than the attribute
         // space it lives in is not believed.
         for (uint32_t p = 0; p < ports && p < 0x7B0; ++p)
         {
            ordered_json port = ordered_json::object();
            if (u32(item, kFinderPortValue + p, n, value, errors))
               port["value"] = value;
            ordered_json label;
            if (text(item, kFinderPortLabel + p, n, label, errors))
               port["label"] = label;
            list.push_back(port);
         }
         out["ports"] = list;
         if (list.size() != ports)
            extra[hex(kFinderPortCount)] = ports;
      }
      if (u32(item, kFinderLinkValue, n, value, errors))
         out["linkValue"] = value;
      if (!extra.empty())
         out["u32"] = extra;
      if (!errors.empty())
         out["errors"] = errors;
      return out;
   }

   tUnread& _unread;
   tStatusRecord _opened;
   cFinderWrapper _finder;
};

// ---- the PXI system description ----------------------------------------------

class tQueryCapture
{
public:
   tQueryCapture(zqqpxi::QPXILibrary& library, tUnread& unread) : _library(library), _unread(unread) {}

   // The chassis; `faults` gets the calls that fail whatever they are asked
   // about. `addresses` are the PCI functions known otherwise (the bridges),
   // where devices of lists that fail are looked for.
   ordered_json capture(ordered_json& faults, const std::vector<std::array<uint32_t, 3>>& addresses)
   {
      ordered_json chassisList = ordered_json::array();
      std::unique_ptr<zqqpxi::Session> session;
      try
      {
         session.reset(new zqqpxi::Session(zqqpxi::Session::open(_library, 0)));
      }
      catch (const zqerr::ExceptionBase& e)
      {
         _unread.add("a session of the system description", e.code());
         faults.push_back(ordered_json{{"entry", "zqqpxi_openPXISession"}, {"status", e.code()}});
         return chassisList;
      }
      std::vector<zqqpxi::Chassis> chassis;
      if (const int32_t code =
             _unread.attempt("the chassis of the system description", [&] { chassis = session->getChassis(); }))
      {
         // The list fails; the chassis still open by number.
         faults.push_back(ordered_json{{"entry", "zqqpxi_getItemContainer"}, {"attribute", 0}, {"status", code}});
         openChassis(*session, chassis);
         _unread.notReplayed("the chassis list fails; a replay has the chassis that open by the numbers 1 to 255");
      }
      for (size_t c = 0; c < chassis.size(); ++c)
         chassisList.push_back(captureChassis(chassis[c], c));
      if (!_unlisted.empty())
         findUnlistedDevices(*session, addresses, chassisList);
      return chassisList;
   }

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
   }

   void openChassis(const zqqpxi::Session& session, std::vector<zqqpxi::Chassis>& chassis)
   {
      for (uint32_t n = 1; n <= 255; ++n)
      {
         try
         {
            chassis.push_back(session.openChassisByNumber(n));
         }
         catch (const zqerr::ExceptionBase& e)
         {
            if (e.code() == kQueryNotFound)
               continue;
            _unread.add("chassis " + std::to_string(n), e.code());
            return;
         }
      }
   }

   // Devices in slots whose lists fail, found at the PCI addresses known
   // otherwise, put in their chassis in slot order.
   void findUnlistedDevices(const zqqpxi::Session& session, const std::vector<std::array<uint32_t, 3>>& addresses,
                            ordered_json& chassisList)
   {
      for (const auto& a : addresses)
      {
         std::unique_ptr<zqqpxi::Device> device;
         uint32_t chassisNumber = 0, slot = 0;
         try
         {
            device.reset(new zqqpxi::Device(session.openDeviceByAddr(zqqpxi::DeviceAddress{0, a[0], a[1], a[2]})));
            chassisNumber = device->getU32Attribute(kChassisNumber);
            slot = device->getU32Attribute(kSlotNumber);
         }
         catch (const zqerr::ExceptionBase&)
         {
            continue;
         }
         auto where = _unlisted.find({chassisNumber, slot});
         if (where == _unlisted.end())
            continue;
         ordered_json& devices = chassisList[where->second]["devices"];
         if (devices.is_null())
            devices = ordered_json::array();
         const std::string name = "the device at " + std::to_string(a[0]) + ":" + std::to_string(a[1]) + "." +
                                  std::to_string(a[2]);
         ordered_json found = captureDevice(*device, slot, chassisNumber, name);
         found["comment"] = "found by its address: the slot's device list fails";
         size_t at = devices.size();
         while (at > 0 && devices[at - 1]["slot"].get<uint32_t>() > slot)
            --at;
         devices.insert(devices.begin() + static_cast<std::ptrdiff_t>(at), found);
      }
      for (const auto& u : _unlisted)
         _unread.notReplayed("the devices of slot " + std::to_string(u.first.second) + " of chassis " +
                             std::to_string(u.first.first) + " are those found at the bridges' addresses");
   }

   // Whether the item answers the attribute; failures other than "not supported"
   // are recorded, and kept in `errors` when it is given.
   void failed(const zqerr::ExceptionBase& e, const std::string& what, uint32_t id, ordered_json* errors)
   {
      if (e.code() == kQueryNotSupported)
         return;
      _unread.add(what, e.code());
      if (errors)
         (*errors)[hex(id)] = e.code();
   }

   bool u32(const zqqpxi::Item& item, uint32_t id, const std::string& of, uint32_t& value,
            ordered_json* errors = nullptr)
   {
      try
      {
         value = item.getU32Attribute(id);
         return true;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         failed(e, "attribute " + hex(id) + " of " + of, id, errors);
         return false;
      }
   }

   bool text(const zqqpxi::Item& item, uint32_t id, const std::string& of, ordered_json& value,
             ordered_json* errors = nullptr)
   {
      try
      {
         const char* t = item.getStringAttribute(id);
         value = t ? ordered_json(std::string(t)) : ordered_json(nullptr);
         return true;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         failed(e, "text attribute " + hex(id) + " of " + of, id, errors);
         return false;
      }
   }

   ordered_json captureChassis(const zqqpxi::Chassis& chassis, size_t index)
   {
      const std::string name = "chassis " + std::to_string(index + 1) + " of the list";
      ordered_json out = ordered_json::object();
      uint32_t number = static_cast<uint32_t>(index + 1);
      if (u32(chassis, kChassisNumber, name, number))
         out["number"] = number;
      std::vector<zqqpxi::Slot> slots;
      ordered_json fails = ordered_json::object();
      const int32_t slotsFailed = _unread.attempt("the slots of " + name, [&] { slots = chassis.getSlots(); });
      bool slotsKnown = slotsFailed == 0;
      if (!slotsKnown)
      {
         // The list fails; the slots can still be opened one by one, as the
         // plug-in opens slot 1.
         fails["slots"] = slotsFailed;
         slotsKnown = openSlots(chassis, name, slots);
      }
      if (slotsKnown || !slots.empty())
         out["slots"] = slots.size();
      if (!slotsKnown)
         _unread.notReplayed("the number of slots of " + name + " is not known; a replay has the " +
                             std::to_string(slots.size()) + " that could be opened");
      ordered_json value;
      if (text(chassis, kVendorName, name, value))
         out["vendor"] = value;
      if (text(chassis, kModelName, name, value))
         out["model"] = value;
      std::vector<zqqpxi::TriggerBridge> triggers;
      if (const int32_t code =
             _unread.attempt("the trigger bridges of " + name, [&] { triggers = chassis.getTriggerBridges(); }))
         fails["triggerBridges"] = code;
      if (!fails.empty())
         out["fails"] = fails;
      if (!triggers.empty())
         out["triggerBridges"] = triggers.size();

      ordered_json devices = ordered_json::array();
      ordered_json failingSlots = ordered_json::object();
      for (size_t s = 0; s < slots.size(); ++s)
      {
         const std::string slotName = "slot " + std::to_string(s + 1) + " of " + name;
         uint32_t slotNumber = static_cast<uint32_t>(s + 1);
         if (u32(slots[s], kSlotNumber, slotName, slotNumber) && slotNumber != s + 1)
            _unread.notReplayed(slotName + " is numbered " + std::to_string(slotNumber) +
                                "; a system file numbers slots 1 to N");
         std::vector<zqqpxi::Device> inSlot;
         if (const int32_t code = _unread.attempt("the devices in " + slotName, [&] { inSlot = slots[s].getDevices(); }))
         {
            failingSlots[std::to_string(s + 1)] = code;
            _unlisted[{number, static_cast<uint32_t>(s + 1)}] = index;
         }
         for (size_t d = 0; d < inSlot.size(); ++d)
            devices.push_back(captureDevice(inSlot[d], static_cast<uint32_t>(s + 1), number,
                                            "device " + std::to_string(d + 1) + " in " + slotName));
      }
      if (!failingSlots.empty())
         out["failingSlots"] = failingSlots;
      if (!devices.empty())
         out["devices"] = devices;
      return out;
   }

   // Opens slots 1, 2, ... until the library knows no more; true when it said
   // so, false when another failure ended the search.
   bool openSlots(const zqqpxi::Chassis& chassis, const std::string& name, std::vector<zqqpxi::Slot>& slots)
   {
      for (uint32_t n = 1; n <= 255; ++n)
      {
         try
         {
            slots.push_back(chassis.openSlotByNumber(n));
         }
         catch (const zqerr::ExceptionBase& e)
         {
            if (e.code() == kQueryNotFound)
               return true;
            _unread.add("slot " + std::to_string(n) + " of " + name, e.code());
            return false;
         }
      }
      return true;
   }

   ordered_json captureDevice(const zqqpxi::Device& device, uint32_t slot, uint32_t chassisNumber,
                              const std::string& name)
   {
      ordered_json out{{"slot", slot}};
      ordered_json extra = ordered_json::object();
      ordered_json u32Errors = ordered_json::object(), textErrors = ordered_json::object();
      uint32_t address[3] = {0, 0, 0};
      const bool read[3] = {u32(device, kBusNumber, name, address[0], &u32Errors),
                            u32(device, kDeviceNumber, name, address[1], &u32Errors),
                            u32(device, kFunctionNumber, name, address[2], &u32Errors)};
      ordered_json value;
      if (text(device, kVendorName, name, value, &textErrors))
         out["vendor"] = value;
      if (text(device, kModelName, name, value, &textErrors))
         out["model"] = value;
      putAddress(out, extra, {kBusNumber, kDeviceNumber, kFunctionNumber}, read, address);
      // The system file gives a device its slot's and chassis's numbers; a device
      // that says otherwise keeps its own.
      uint32_t number = 0;
      if (u32(device, kChassisNumber, name, number, &u32Errors) && number != chassisNumber)
         extra[hex(kChassisNumber)] = number;
      if (u32(device, kSlotNumber, name, number, &u32Errors) && number != slot)
         extra[hex(kSlotNumber)] = number;
      if (!extra.empty())
         out["u32"] = extra;
      if (!u32Errors.empty() || !textErrors.empty())
      {
         ordered_json errors = ordered_json::object();
         if (!u32Errors.empty())
            errors["u32"] = u32Errors;
         if (!textErrors.empty())
            errors["strings"] = textErrors;
         out["errors"] = errors;
      }
      return out;
   }

   zqqpxi::QPXILibrary& _library;
   tUnread& _unread;
   // Slots whose device lists fail: (chassis number, slot) -> index in the list.
   std::map<std::pair<uint32_t, uint32_t>, size_t> _unlisted;
};

// The PCI address of every bridge of a captured tree.
void collectAddresses(const ordered_json& bridges, uint32_t bus, std::vector<std::array<uint32_t, 3>>& out)
{
   for (const ordered_json& b : bridges)
   {
      out.push_back({bus, b["device"].get<uint32_t>(), b["function"].get<uint32_t>()});
      if (b.contains("bridges"))
         collectAddresses(b["bridges"], b["secondary"].get<uint32_t>(), out);
   }
}

std::vector<std::array<uint32_t, 3>> bridgeAddresses(const ordered_json& roots)
{
   std::vector<std::array<uint32_t, 3>> out;
   if (roots.is_array())
      for (const ordered_json& root : roots)
         if (root.contains("bridges"))
            collectAddresses(root["bridges"], root["bus"].get<uint32_t>(), out);
   return out;
}

// JSON text for people to read as well: two spaces per level, and arrays of
// plain values (addresses, ids) on one line.
void writeJson(const ordered_json& j, std::string& out, int indent)
{
   const std::string pad(static_cast<size_t>(indent + 2), ' ');
   if (j.is_object() && !j.empty())
   {
      out += "{\n";
      size_t i = 0;
      for (auto it = j.begin(); it != j.end(); ++it, ++i)
      {
         out += pad + ordered_json(it.key()).dump() + ": ";
         writeJson(it.value(), out, indent + 2);
         out += i + 1 < j.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<size_t>(indent), ' ') + "}";
      return;
   }
   const auto text = [](const ordered_json& e) { return e.dump(-1, ' ', false, ordered_json::error_handler_t::replace); };
   bool flat = true;
   for (const ordered_json& e : j)
      flat = flat && !e.is_structured();
   if (!j.is_structured() || j.empty())
   {
      out += text(j);
      return;
   }
   if (flat)
   {
      out += "[ ";
      for (size_t i = 0; i < j.size(); ++i)
         out += (i ? ", " : "") + text(j[i]);
      out += " ]";
      return;
   }
   out += "[\n";
   for (size_t i = 0; i < j.size(); ++i)
   {
      out += pad;
      writeJson(j[i], out, indent + 2);
      out += i + 1 < j.size() ? ",\n" : "\n";
   }
   out += std::string(static_cast<size_t>(indent), ' ') + "]";
}

std::string jsonText(const ordered_json& j)
{
   std::string out;
   writeJson(j, out, 0);
   return out + "\n";
}

// ---- files ---------------------------------------------------------------------

bool makeFolder(const std::wstring& folder)
{
   if (CreateDirectoryW(folder.c_str(), nullptr))
      return true;
   if (GetLastError() == ERROR_ALREADY_EXISTS)
      return (GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
   // Parents first.
   const size_t slash = folder.find_last_of(L"\\/");
   if (slash == std::wstring::npos || slash == 0 || folder[slash - 1] == L':')
      return false;
   return makeFolder(folder.substr(0, slash)) && CreateDirectoryW(folder.c_str(), nullptr);
}

bool folderIsEmpty(const std::wstring& folder)
{
   WIN32_FIND_DATAW data;
   HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
   if (find == INVALID_HANDLE_VALUE)
      return true;
   bool empty = true;
   do
      empty = empty && (!std::wcscmp(data.cFileName, L".") || !std::wcscmp(data.cFileName, L".."));
   while (empty && FindNextFileW(find, &data));
   FindClose(find);
   return empty;
}

bool writeText(const std::wstring& path, const std::string& text)
{
   HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
   if (file == INVALID_HANDLE_VALUE)
      return false;
   DWORD written = 0;
   const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                   written == text.size();
   CloseHandle(file);
   return ok;
}

// Whether two full paths name the same folder (the file system ignores case).
bool samePath(const std::wstring& a, const std::wstring& b)
{
   return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
          CSTR_EQUAL;
}

std::wstring fullPath(const std::wstring& path)
{
   const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
   if (n == 0)
      return path;
   std::wstring full(n, L'\0');
   const DWORD got = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
   full.resize(got < n ? got : 0);
   while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
      full.pop_back();
   return full;
}

// What a copy of the description folders keeps and leaves out.
struct tCopy
{
   std::wstring skip;     // the capture itself (a full path), which may lie inside a description folder
   bool allFiles = false; // every file, not only the description files
   ordered_json files = ordered_json::array();    // copied: name, size, SHA-256
   ordered_json leftOut = ordered_json::array();  // left out: name, size or why
   std::set<std::pair<DWORD, uint64_t>> above;    // the folders on the way down (volume, file index)
};

bool isDescriptionFile(const std::wstring& name)
{
   return name.size() >= 4 && CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".ini", 4, TRUE) == CSTR_EQUAL;
}

// The identity of a folder (volume and file index), false when it has none.
bool folderIdentity(const std::wstring& folder, std::pair<DWORD, uint64_t>& identity)
{
   nZQAPAL000::tUniqueFile handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
   BY_HANDLE_FILE_INFORMATION info;
   if (!handle || !GetFileInformationByHandle(handle.get(), &info))
      return false;
   identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
   return true;
}

// The SHA-256 of a file as hexadecimal text, or "" when it cannot be read.
std::string sha256Of(const std::wstring& path)
{
   nZQAPAL000::tUniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
   if (!file)
      return std::string();
   BCRYPT_ALG_HANDLE algorithm = nullptr;
   if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
      return std::string();
   BCRYPT_HASH_HANDLE hash = nullptr;
   std::string text;
   if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0)
   {
      std::vector<unsigned char> chunk(65536);
      DWORD got = 0;
      bool ok = true;
      while ((ok = ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) != 0) && got > 0)
         ok = BCryptHashData(hash, chunk.data(), got, 0) == 0;
      unsigned char digest[32];
      if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0)
         for (unsigned char byte : digest)
         {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            text += two;
         }
      BCryptDestroyHash(hash);
   }
   BCryptCloseAlgorithmProvider(algorithm, 0);
   return text;
}

// Copies the files below `from` (with its final "\") into `to`, keeping the
// folder layout: the description files, or every file with allFiles. Links to
// folders are not followed, and the capture itself is never copied; both are
// named in leftOut. Folders and files that cannot be read are recorded.
void copyTree(const std::wstring& from, const std::wstring& to, const std::string& shown, tCopy& copy,
              tUnread& unread)
{
   std::pair<DWORD, uint64_t> identity;
   const bool identified = folderIdentity(from, identity);
   if (identified && !copy.above.insert(identity).second)
   {
      copy.leftOut.push_back(ordered_json{{"folder", shown}, {"why", "a folder seen above it (a link)"}});
      return;
   }
   if (!makeFolder(to))
   {
      unread.add("(cannot create the folder for) " + shown, static_cast<int32_t>(GetLastError()));
      return;
   }
   WIN32_FIND_DATAW data;
   nZQAPAL000::tUniqueFind find(FindFirstFileW((from + L"*").c_str(), &data));
   if (!find)
   {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND)
         unread.add("the folder " + shown + " (it cannot be listed)", static_cast<int32_t>(error));
      return;
   }
   // Sorted, so that two captures of one folder write the same manifest.
   std::map<std::wstring, WIN32_FIND_DATAW> entries;
   do
   {
      if (std::wcscmp(data.cFileName, L".") && std::wcscmp(data.cFileName, L".."))
         entries[data.cFileName] = data;
   } while (FindNextFileW(find.get(), &data));
   const DWORD ended = GetLastError();
   if (ended != ERROR_NO_MORE_FILES)
      unread.add("the folder " + shown + " (its listing broke off)", static_cast<int32_t>(ended));
   find.close();
   for (const auto& entry : entries)
   {
      const std::string name = shown + narrow(entry.first);
      const DWORD attributes = entry.second.dwFileAttributes;
      const uint64_t size = (static_cast<uint64_t>(entry.second.nFileSizeHigh) << 32) | entry.second.nFileSizeLow;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && samePath(fullPath(from + entry.first), copy.skip))
         copy.leftOut.push_back(ordered_json{{"folder", name}, {"why", "the capture itself"}});
      else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
         copy.leftOut.push_back(ordered_json{{"folder", name}, {"why", "a link"}});
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
         copyTree(from + entry.first + L"\\", to + L"\\" + entry.first, name + "\\", copy, unread);
      else if (!copy.allFiles && !isDescriptionFile(entry.first))
         copy.leftOut.push_back(ordered_json{{"file", name}, {"size", size}});
      else if (CopyFileW((from + entry.first).c_str(), (to + L"\\" + entry.first).c_str(), FALSE))
         copy.files.push_back(ordered_json{{"file", name}, {"size", size}, {"sha256", sha256Of(to + L"\\" + entry.first)}});
      else
         unread.add("the file " + name, static_cast<int32_t>(GetLastError()));
   }
   if (identified)
      copy.above.erase(identity);
}

// One registered description folder: its value in the manifest and, when it can
// be listed, its copy in the capture.
ordered_json captureFolder(const std::string& value, const tStatusRecord& status, const char* valueName,
                           const std::wstring& to, tCopy& copy, tUnread& unread)
{
   ordered_json facts = ordered_json::object();
   if (status.isFatal() || value.empty())
   {
      facts["value"] = nullptr;
      unread.add(std::string("the registry value ") + valueName, status.isFatal() ? status.code : 0);
      return facts;
   }
   // The registry helper gives the value as UTF-8.
   facts["value"] = value;
   const std::wstring from = widen(value, CP_UTF8);
   const DWORD attributes = GetFileAttributesW(from.c_str());
   if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
   {
      unread.add("the folder " + facts["value"].get<std::string>() + " that " + valueName + " names",
                 static_cast<int32_t>(GetLastError()));
      return facts;
   }
   if (value.back() != '\\' && value.back() != '/')
   {
      // The plug-in appends the folder names to the value as it is: without
      // the separator it finds nothing below it, and the copy holds nothing.
      facts["files"] = 0;
      facts["note"] = "the value does not end with a backslash: nothing below it is read";
      return facts;
   }
   const size_t before = copy.files.size();
   copyTree(from, to, value, copy, unread);
   facts["files"] = copy.files.size() - before;
   return facts;
}

// What the plug-in itself answers on this machine, as the host program shows
// it: its path and version, initialize's code and, when it worked, every device.
ordered_json pluginAnswer()
{
   ordered_json out = ordered_json::object();
   nZqTools::tPluginLibrary plugin;
   std::string why;
   const bool opened = plugin.open(nZqTools::pluginBesideProgram(), why);
   out["plugin"] = plugin.pathText();
   out["version"] = nullptr;
   if (!opened)
   {
      out["loaded"] = why;
      return out;
   }
   const ordered_json facts = libraryFacts(GetModuleHandleW(plugin.path().c_str()));
   if (facts.contains("version"))
      out["version"] = facts["version"];
   const nZqTools::tDeviceList list = nZqTools::askDevices(plugin.exports());
   const bool initialized = !(list.failedCall && std::strcmp(list.failedCall, "kvxPlugin_initialize") == 0);
   const int32_t code = initialized ? 0 : list.code;
   // Success by its constant's name, as every other code.
   out["initialize"] = ordered_json{{"code", code}, {"name", code == 0 ? "kKvxManSuccess" : nZqTools::codeName(code)}};
   if (!initialized)
      return out;
   if (list.failedCall)
   {
      out["failed"] = ordered_json{{"call", list.failedCall}, {"code", list.code}, {"name", nZqTools::codeName(list.code)}};
      return out;
   }
   out["deviceCount"] = list.devices.size();
   ordered_json devices = ordered_json::array();
   for (size_t i = 0; i < list.devices.size(); ++i)
      devices.push_back(ordered_json::parse(nZqTools::deviceJson(list.devices[i], i)));
   out["devices"] = devices;
   return out;
}

// Runs the description checker beside this program on the live system: its
// exit code and what it wrote (standard output and error as one stream).
std::string checkerVerdict()
{
   wchar_t self[MAX_PATH];
   const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
   std::wstring program(self, n < MAX_PATH ? n : 0);
   program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"zqdesccheck.exe";
   if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
      return "not run: " + narrow(program) + " is not there\n";
   SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
   HANDLE readEnd = nullptr, writeEnd = nullptr;
   if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
      return "not run: no pipe\n";
   nZQAPAL000::tUniqueFile reader(readEnd), writer(writeEnd);
   SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
   STARTUPINFOW startup{};
   startup.cb = sizeof startup;
   startup.dwFlags = STARTF_USESTDHANDLES;
   startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   startup.hStdOutput = writer.get();
   startup.hStdError = writer.get();
   PROCESS_INFORMATION process{};
   std::wstring command = L"\"" + program + L"\" --system";
   if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      return "not run: error " + std::to_string(GetLastError()) + "\n";
   nZQAPAL000::tUniqueFile processHandle(process.hProcess), thread(process.hThread);
   writer.close();
   std::string text;
   char chunk[4096];
   DWORD got = 0;
   while (ReadFile(reader.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
      text.append(chunk, got);
   WaitForSingleObject(processHandle.get(), INFINITE);
   DWORD exitCode = 0;
   GetExitCodeProcess(processHandle.get(), &exitCode);
   return "zqdesccheck --system: exit " + std::to_string(exitCode) + "\n" + text;
}

// The system's version and build, read from the kernel (the documented call
// answers what the program's manifest claims).
ordered_json systemFacts()
{
   ordered_json out = ordered_json::object();
   typedef LONG(WINAPI * tRtlGetVersion)(OSVERSIONINFOW*);
   HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
   tRtlGetVersion getVersion =
      ntdll ? reinterpret_cast<tRtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
   OSVERSIONINFOW version{};
   version.dwOSVersionInfoSize = sizeof version;
   if (getVersion && getVersion(&version) == 0)
   {
      out["version"] = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
      out["build"] = version.dwBuildNumber;
   }
   out["codePage"] = GetACP();
   out["oemCodePage"] = GetOEMCP();
   wchar_t locale[LOCALE_NAME_MAX_LENGTH];
   if (GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0)
      out["locale"] = narrow(locale);
   return out;
}

// Replaces the user's profile folder in every text with "%USERPROFILE%".
void anonymize(ordered_json& j, const std::string& profile)
{
   if (j.is_structured())
   {
      for (auto& e : j)
         anonymize(e, profile);
      return;
   }
   if (!j.is_string() || profile.empty())
      return;
   std::string text = j.get<std::string>();
   std::string lower = text, key = profile;
   for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   std::string out;
   size_t from = 0;
   for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, from))
   {
      out += text.substr(from, at - from) + "%USERPROFILE%";
      from = at + key.size();
   }
   j = out + text.substr(from);
}

std::string profileFolder()
{
   wchar_t folder[MAX_PATH];
   const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", folder, MAX_PATH);
   return n > 0 && n < MAX_PATH ? narrow(std::wstring(folder, n)) : std::string();
}

std::string utcNow()
{
   SYSTEMTIME t;
   GetSystemTime(&t);
   char text[32];
   std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                 t.wSecond);
   return text;
}

std::string machineName()
{
   wchar_t name[256];
   DWORD size = 256;
   return GetComputerNameW(name, &size) ? narrow(std::wstring(name, size)) : std::string();
}

int usage(const char* problem = nullptr)
{
   if (problem)
      std::fprintf(stderr, "zqsyscapture: %s\n", problem);
   std::fprintf(stderr,
                "usage: zqsyscapture [--out FOLDER] [--name NAME] [--no-machine-name]\n"
                "  --out FOLDER        the folder to write (new or empty; default: NAME, or\n"
                "                      zqsyscapture-<date>-<time> in the current folder)\n"
                "  --name NAME         the capture's name, kept in the manifest\n"
                "  --no-machine-name   leave the machine's name out of the manifest\n");
   return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::wstring out;
   std::string name;
   bool outGiven = false, nameGiven = false;
   bool withMachine = true, anonymous = false, allFiles = false;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--out" && i + 1 < argc && !outGiven)
      {
         out = argv[++i];
         outGiven = true;
         if (out.empty())
            return usage("--out names no folder");
      }
      else if (arg == L"--name" && i + 1 < argc && !nameGiven)
      {
         const std::wstring wide = argv[++i];
         name = narrow(wide);
         nameGiven = true;
         // The name may become the folder's name in the current folder.
         if (wide.empty() || wide == L"." || wide == L".." || wide.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
            return usage("--name is a name, not a path (use --out FOLDER for a path)");
      }
      else if (arg == L"--no-machine-name")
         withMachine = false;
      else if (arg == L"--anonymous")
         anonymous = true;
      else if (arg == L"--all-files")
         allFiles = true;
      else if ((arg == L"--out" || arg == L"--name") && i + 1 < argc)
         return usage("each option is given once");
      else
         return usage();
   }
   const std::string when = utcNow();
   if (out.empty())
   {
      std::string stamp = when.substr(0, 10) + "-" + when.substr(11, 8);
      for (char& c : stamp)
         if (c == ':')
            c = '-';
      out = name.empty() ? widen("zqsyscapture-" + stamp, CP_UTF8) : widen(name, CP_UTF8);
   }
   while (out.size() > 1 && (out.back() == L'\\' || out.back() == L'/'))
      out.pop_back();
   if (!makeFolder(out) || !folderIsEmpty(out))
   {
      std::fprintf(stderr, "zqsyscapture: \"%s\" must be a new or empty folder that can be written\n",
                   narrow(out).c_str());
      return 2;
   }

   // What the machine says, before the capture asks the platform anything.
   ordered_json plugin = pluginAnswer();
   std::string checker = checkerVerdict();

   tUnread unread;
   ordered_json system = ordered_json::object();
   ordered_json libraries = ordered_json::object();
   ordered_json missing = ordered_json::array();
   ordered_json faults = ordered_json::array();

   // The PCI bridge tree.
   {
      tStatus status;
      cPciBrdWrapper_ex pci(kPciLibrary, status);
      libraries[kPciLibrary] = libraryFacts(GetModuleHandleA(kPciLibrary));
      if (status.isFatal())
      {
         unread.add(std::string("the library ") + kPciLibrary, status.code);
         missing.push_back(kPciLibrary);
      }
      else
      {
         try
         {
            pci.OpenSession(0);
         }
         catch (const zqerr::ExceptionBase& e)
         {
            unread.add("a session of the PCI bridge driver", e.code());
            faults.push_back(ordered_json{{"entry", "ZqPciBrd_OpenSession"}, {"status", e.code()}});
         }
         if (pci.IsSessionOpen())
         {
            system["pci"] = tPciCapture(pci, unread).capture(faults);
            pci.CloseSession();
            if (pci.getCloseStatus() < 0)
            {
               unread.add("the closing of the session of the PCI bridge driver", pci.getCloseStatus());
               faults.push_back(ordered_json{{"entry", "ZqPciBrd_CloseSession"}, {"status", pci.getCloseStatus()}});
            }
         }
      }
   }

   // The PXI system description.
   {
      tStatus status;
      zqqpxi::DynamicQPXILibrary query(status);
      libraries[kQueryLibrary] = libraryFacts(GetModuleHandleA(kQueryLibrary));
      if (status.isFatal())
      {
         unread.add(std::string("the library ") + kQueryLibrary, status.code);
         missing.push_back(kQueryLibrary);
      }
      else
         system["chassis"] = tQueryCapture(query, unread).capture(
            faults, system.contains("pci") ? bridgeAddresses(system["pci"]) : std::vector<std::array<uint32_t, 3>>());
   }

   // The finder's items.
   {
      tFinderCapture finder(unread);
      ordered_json facts;
      const bool loaded = finder.load(facts);
      libraries[kFinderLibrary] = facts;
      if (loaded)
         system["finder"] = finder.capture(faults);
      else
         missing.push_back(kFinderLibrary);
   }
   if (!faults.empty())
      system["faults"] = faults;
   if (!missing.empty())
      system["missing"] = missing;

   // The description folders, as the plug-in finds them.
   ordered_json registry = ordered_json::object();
   tCopy copy;
   copy.skip = fullPath(out);
   copy.allFiles = allFiles;
   {
      tStatusRecord status;
      const std::string rm = cPxiFilePaths::getResourceManagerPath(status);
      registry["Path"] = captureFolder(rm, status, "Path", out + L"\\rm", copy, unread);
   }
   {
      tStatusRecord status;
      const std::string chassis = cPxiFilePaths::getChassisDescriptionPath(status);
      registry["ChassisDescriptionFilePath"] =
         captureFolder(chassis, status, "ChassisDescriptionFilePath", out + L"\\chassis", copy, unread);
   }

   ordered_json manifest = ordered_json::object();
   manifest["capturedBy"] = std::string("zqsyscapture ") + ZQ_VERSION_TEXT;
   if (!name.empty())
      manifest["name"] = name;
   manifest["captured"] = when;
   if (withMachine && !anonymous)
      manifest["machine"] = machineName();
   manifest["system"] = systemFacts();
   manifest["libraries"] = libraries;
   manifest["registry"] = registry;
   manifest["files"] = copy.files;
   if (!copy.leftOut.empty())
      manifest["leftOut"] = copy.leftOut;
   manifest["complete"] = unread.empty();
   manifest["unread"] = unread.list();
   manifest["notReplayed"] = unread.notReplayedList();

   if (anonymous)
   {
      const std::string profile = profileFolder();
      anonymize(manifest, profile);
      anonymize(plugin, profile);
      ordered_json text = checker;
      anonymize(text, profile);
      checker = text.get<std::string>();
   }
   const bool written = writeText(out + L"\\system.json", jsonText(system)) &&
                        writeText(out + L"\\manifest.json", jsonText(manifest)) &&
                        writeText(out + L"\\plugin.json", jsonText(plugin)) &&
                        writeText(out + L"\\checker.txt", checker);
   if (!written)
   {
      std::fprintf(stderr, "zqsyscapture: cannot write into \"%s\"\n", narrow(out).c_str());
      return 2;
   }
   std::printf("%s capture in %s\n", unread.empty() ? "Complete" : "Partial", narrow(out).c_str());
   return unread.empty() ? 0 : 1;
}
