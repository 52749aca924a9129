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

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "pxipaths/cPxiFilePaths.h"
#include "zqapal/quarks/library/tLibraryHandle.h"
#include "zqerr/Exception.h"
#include "zqerr/tStatus.h"
#include "zqerr/tStatusRecord.h"
#include "zqqpxi/zqqpxi.h"

using nlohmann::ordered_json;
using namespace nZqKvxManagerPxiPlugin_15_0;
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

   ordered_json capture()
   {
      ordered_json roots = ordered_json::array();
      std::vector<uint8_t> buses;
      if (!attempt("the PCI root buses", [&] { _pci.GetRootBuses(buses); }))
         return roots;
      findSecondaryBuses();
      for (uint8_t bus : buses)
      {
         ordered_json root{{"bus", bus}};
         std::vector<uint32_t> bridges;
         attempt("the bridges on root bus " + std::to_string(bus), [&] { _pci.GetBusChildren(bus, bridges); });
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

   // The driver names no bridge's secondary bus directly: it is the bus for
   // which a bridge is the parent.
   void findSecondaryBuses()
   {
      for (unsigned bus = 0; bus < 256; ++bus)
      {
         uint32_t bridge = 0xFFFFFFFFu;
         if (attempt("the bridge that leads to bus " + std::to_string(bus),
                     [&] { _pci.FindParentBridgeForBus(static_cast<uint8_t>(bus), bridge); }) &&
             bridge != 0xFFFFFFFFu)
            _secondary[bridge] = static_cast<uint8_t>(bus);
      }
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

      uint16_t ids[4] = {0, 0, 0, 0};
      if (attempt("the ids of " + name, "ZqPciBrd_GetBridgeIds", fails,
                  [&] { _pci.GetBridgeIds(bridge, &ids[0], &ids[1], &ids[2], &ids[3]); }) &&
          (ids[0] || ids[1] || ids[2] || ids[3]))
         b["ids"] = {hex(ids[0]), hex(ids[1]), hex(ids[2]), hex(ids[3])};
      if (!errors.empty())
         b["errors"] = errors;

      std::vector<uint32_t> children;
      // A tree deeper than there are buses is a loop in the driver's answers.
      if (depth < 256)
         attempt("the bridges below " + name, "ZqPciBrd_GetBridgeChildren", fails,
                 [&] { _pci.GetBridgeChildren(bridge, children); });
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
};

// ---- the finder's items ----------------------------------------------------------

class tFinderCapture
{
public:
   explicit tFinderCapture(tUnread& unread) : _unread(unread) {}

   // False when the library cannot be loaded or lacks an entry point of its list.
   bool load(ordered_json& facts)
   {
      tStatusRecord status;
      _library.open(kFinderLibrary, status);
      _openList = _library.getSymbolAs<tOpenList>("nZQPXIFINDER100_openList", status);
      _closeList = _library.getSymbolAs<tCloseList>("nZQPXIFINDER100_closeList", status);
      _getNthItem = _library.getSymbolAs<tGetNthItem>("nZQPXIFINDER100_getNthItem", status);
      _getU32 = _library.getSymbolAs<tGetU32>("nZQPXIFINDER100_getU32Attribute", status);
      _getText = _library.getSymbolAs<tGetText>("nZQPXIFINDER100_getStringAttribute", status);
      facts = libraryFacts(_library.getModule());
      if (status.isFatal())
      {
         _unread.add(std::string("the library ") + kFinderLibrary, status.code);
         return false;
      }
      return true;
   }

   // Every item of the list, of every kind, with the attributes the plug-in reads;
   // `faults` gets one for each item that cannot be had.
   ordered_json capture(ordered_json& faults)
   {
      ordered_json items = ordered_json::array();
      uint32_t count = 0;
      uint64_t list = 0;
      const int32_t opened = _openList(&count, &list);
      if (opened < 0)
      {
         _unread.add("the finder's list", opened);
         return items;
      }
      for (uint32_t n = 0; n < count; ++n)
      {
         uint64_t item = 0;
         const int32_t got = _getNthItem(list, n, &item);
         if (got < 0 || item == 0)
         {
            // A stand-in that keeps the item's place, and the failure the
            // finder gave for it.
            _unread.add("finder item " + std::to_string(n), got);
            items.push_back(ordered_json{{"comment", "an item the finder did not hand out"}, {"kind", 0}});
            ordered_json fault{{"entry", "nZQPXIFINDER100_getNthItem"}, {"attribute", n}};
            if (got < 0)
               fault["status"] = got;
            else
               fault["value"] = 0;
            faults.push_back(fault);
            continue;
         }
         items.push_back(captureItem(item, n));
      }
      _closeList(list);
      return items;
   }

private:
   typedef int32_t (*tOpenList)(uint32_t* count, uint64_t* list);
   typedef int32_t (*tCloseList)(uint64_t list);
   typedef int32_t (*tGetNthItem)(uint64_t list, uint32_t n, uint64_t* item);
   typedef int32_t (*tGetU32)(uint64_t item, uint32_t attribute, uint32_t* value);
   typedef int32_t (*tGetText)(uint64_t item, uint32_t attribute, const char** text);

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

   bool u32(uint64_t item, uint32_t id, uint32_t n, uint32_t& value, ordered_json& errors)
   {
      value = 0;
      return !failed(_getU32(item, id, &value), id, n, errors);
   }

   // The text as JSON (null for a null text); false when it cannot be read.
   bool text(uint64_t item, uint32_t id, uint32_t n, ordered_json& value, ordered_json& errors)
   {
      const char* t = nullptr;
      if (failed(_getText(item, id, &t), id, n, errors))
         return false;
      value = t ? ordered_json(std::string(t)) : ordered_json(nullptr);
      return true;
   }

   ordered_json captureItem(uint64_t item, uint32_t n)
   {
      ordered_json out = ordered_json::object();
      ordered_json errors = ordered_json::object();
      uint32_t value = 0;
      out["kind"] = u32(item, kFinderKind, n, value, errors) ? ordered_json(value) : ordered_json(nullptr);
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
   nZQAPAL000::tLibraryHandle _library;
   tOpenList _openList = nullptr;
   tCloseList _closeList = nullptr;
   tGetNthItem _getNthItem = nullptr;
   tGetU32 _getU32 = nullptr;
   tGetText _getText = nullptr;
};

// ---- the PXI system description ----------------------------------------------

class tQueryCapture
{
public:
   tQueryCapture(zqqpxi::QPXILibrary& library, tUnread& unread) : _library(library), _unread(unread) {}

   ordered_json capture()
   {
      ordered_json chassisList = ordered_json::array();
      try
      {
         zqqpxi::Session session = zqqpxi::Session::open(_library, 0);
         std::vector<zqqpxi::Chassis> chassis;
         if (!attempt("the chassis of the system description", [&] { chassis = session.getChassis(); }))
            return chassisList;
         for (size_t c = 0; c < chassis.size(); ++c)
            chassisList.push_back(captureChassis(chassis[c], c));
      }
      catch (const zqerr::ExceptionBase& e)
      {
         _unread.add("a session of the system description", e.code());
      }
      return chassisList;
   }

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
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
            failingSlots[std::to_string(s + 1)] = code;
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
};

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

// Copies every file below `from` (with its final "\") into `to`, keeping the
// folder layout, and never the capture itself (`skip`, a full path), which may
// lie inside a description folder. Files that cannot be copied are recorded.
void copyTree(const std::wstring& from, const std::wstring& to, const std::string& shown, size_t& files,
              const std::wstring& skip, ordered_json& leftOut, tUnread& unread)
{
   if (!makeFolder(to))
   {
      unread.add("(cannot create the folder for) " + shown, static_cast<int32_t>(GetLastError()));
      return;
   }
   WIN32_FIND_DATAW data;
   HANDLE find = FindFirstFileW((from + L"*").c_str(), &data);
   if (find == INVALID_HANDLE_VALUE)
      return;
   // Sorted, so that two captures of one folder write the same manifest.
   std::map<std::wstring, bool> entries;
   do
   {
      if (std::wcscmp(data.cFileName, L".") && std::wcscmp(data.cFileName, L".."))
         entries[data.cFileName] = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
   } while (FindNextFileW(find, &data));
   FindClose(find);
   for (const auto& entry : entries)
   {
      const std::string name = shown + narrow(entry.first);
      if (entry.second && samePath(fullPath(from + entry.first), skip))
         leftOut.push_back(ordered_json{{"folder", name}, {"why", "the capture itself"}});
      else if (entry.second)
         copyTree(from + entry.first + L"\\", to + L"\\" + entry.first, name + "\\", files, skip, leftOut, unread);
      else if (CopyFileW((from + entry.first).c_str(), (to + L"\\" + entry.first).c_str(), FALSE))
         ++files;
      else
         unread.add("the file " + name, static_cast<int32_t>(GetLastError()));
   }
}

// One registered description folder: its value in the manifest and, when it can
// be listed, its copy in the capture.
ordered_json captureFolder(const std::string& value, const tStatusRecord& status, const char* valueName,
                           const std::wstring& to, const std::wstring& capture, ordered_json& leftOut,
                           tUnread& unread)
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
   size_t files = 0;
   copyTree(from, to, value, files, capture, leftOut, unread);
   facts["files"] = files;
   return facts;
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
   bool withMachine = true;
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
            system["pci"] = tPciCapture(pci, unread).capture();
            pci.CloseSession();
         }
         catch (const zqerr::ExceptionBase& e)
         {
            unread.add("a session of the PCI bridge driver", e.code());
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
         system["chassis"] = tQueryCapture(query, unread).capture();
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
   ordered_json leftOut = ordered_json::array();
   const std::wstring capture = fullPath(out);
   {
      tStatusRecord status;
      const std::string rm = cPxiFilePaths::getResourceManagerPath(status);
      registry["Path"] = captureFolder(rm, status, "Path", out + L"\\rm", capture, leftOut, unread);
   }
   {
      tStatusRecord status;
      const std::string chassis = cPxiFilePaths::getChassisDescriptionPath(status);
      registry["ChassisDescriptionFilePath"] =
         captureFolder(chassis, status, "ChassisDescriptionFilePath", out + L"\\chassis", capture, leftOut, unread);
   }

   ordered_json manifest = ordered_json::object();
   manifest["capturedBy"] = std::string("zqsyscapture ") + ZQ_VERSION_TEXT;
   if (!name.empty())
      manifest["name"] = name;
   manifest["captured"] = when;
   if (withMachine)
      manifest["machine"] = machineName();
   manifest["libraries"] = libraries;
   manifest["registry"] = registry;
   if (!leftOut.empty())
      manifest["leftOut"] = leftOut;
   manifest["complete"] = unread.empty();
   manifest["unread"] = unread.list();
   manifest["notReplayed"] = unread.notReplayedList();

   const bool written = writeText(out + L"\\system.json", jsonText(system)) &&
                        writeText(out + L"\\manifest.json", jsonText(manifest));
   if (!written)
   {
      std::fprintf(stderr, "zqsyscapture: cannot write into \"%s\"\n", narrow(out).c_str());
      return 2;
   }
   std::printf("%s capture in %s\n", unread.empty() ? "Complete" : "Partial", narrow(out).c_str());
   return unread.empty() ? 0 : 1;
}
