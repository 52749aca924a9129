// Benchmark under Wine: kvxPlugin_initialize + kvxPlugin_finalize of the real
// plug-in against its raw floor on generated simulated systems (up to 18
// chassis, 1,000 description files of about 300 bytes, 4 KB or 16 KB, 2,000 finder
// items), and the slot-text query against one load and unload of the query
// library.
//
// Beside each shape: the heap a database snapshot of the shape's folder keeps
// per description it files (the plug-in's database units, linked in here,
// over the same files), which is what initialize holds until discovery ends.
//
// The raw floor is what no initialize can avoid, written straight against the
// platform with no unit of the plug-in in it: the same library loads and entry
// point lookups, the same driver calls through the stand-ins' exports (checked
// equal, call for call per entry point, in their event log), the device
// records, and one listing and read of every description file; which models
// are link modules and their port layout are known in advance. The two are
// timed alternately in the same run; medians are printed.
//
//   bench_initialize [rounds=5] [ports=100000] [files]
//
// With "files" only the shapes that tell the cost of the description files:
// one chassis, no finder items, 100 and 1,000 files of each size.
//
// Run it with bench/run.sh; it writes the two registry values of the
// description folders and restores them at the end. Exit code 1 when the
// plug-in's driver calls and the floor's differ.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/tRegistryValue.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "simulator/common/tSimAccounts.h"
#include "simulator/common/tSimEntryPoints.h"
#include "tests/support/QpxiEntryPoints.h"
#include "tests/robustness/tProcessCounts.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"
#include "zqkvxpxi.h"

namespace {

using zqbench::median;
using zqbench::now;
using zqbench::tRegistryValue;
using nZqSim_1_0::kFinderEntryPoints;
using nZqSim_1_0::kPciEntryPoints;
using zqtest::kQpxiEntryPoints;
using zqtest::readFile;
using zqtest::removeTree;
using zqtest::writeFile;

// ---------------------------------------------------------------------------
// Generated systems: one folder, refilled for every system (the plug-in reads
// the folders' registry values once per process).

const char kModuleModel[] = "ZQ PXIe-4410";

// The text that the plug-in has to parse. Both callers pass one label more than there are
// downstream ports, such as ports "1,2" with labels "1,2,3". Without withWidth the
// LinkWidthPerLabel line is left out altogether.
std::string linkModuleText(const std::string& model, const std::string& downstreamPorts,
                           const std::string& labels, bool withWidth, const std::string& portSections)
{
   std::string text = "; Chassis link module for the system slot of a PXIe chassis.\r\n"
                      "[ModuleId]\r\nVendor=Zequora\r\nModel=" + model + "\r\nOrderablePartNumber=784410-01\r\n\r\n"
                      "[ModuleParams]\r\nModuleStyle=Remote\r\nIntegrated=No\r\nPossibleLinkTypes=KVX-x4\r\n"
                      "DownstreamPorts=" + downstreamPorts + "\r\nLabels=" + labels + "\r\n";
   if (withWidth)
      text += "LinkWidthPerLabel=4\r\n";
   text += "\r\n[UpstreamPort]\r\nTraversalMap=d0f0,-\r\n\r\n" + portSections;
   return text;
}

// The floor hands out the content of this description as ready answers. Its port maps, labels and
// width must therefore match the maps, labels and 4 that main gives to tFloorDatabase, and the
// upstream map must match getRemoteControllerPorts.
std::string standardModuleText(const std::string& model)
{
   return linkModuleText(model, "1,2", "1,2,3", true,
                         "[DownstreamPort1]\r\nTraversalMap=d0f0\r\n\r\n[DownstreamPort2]\r\nTraversalMap=d1f0\r\n");
}

std::string embeddedText(const std::string& model)
{
   return "; Embedded controller: shares the folder with the link modules and is not one.\r\n"
          "[ModuleId]\r\nVendor=Zequora\r\nModel=" + model + "\r\n\r\n"
          "[ModuleParams]\r\nModuleStyle=Embedded\r\nSupportedNonBackplaneInterfaces=USB,Ethernet\r\n";
}

// A description grown to at least `bytes` with what such files carry besides
// the keys that are read: comment blocks, sections of their own with short and
// long values, a value continued over several lines.
std::string padded(std::string text, size_t bytes, int n)
{
   for (int s = 0; text.size() < bytes; ++s)
   {
      char line[160];
      text += "\r\n; Revision notes " + std::to_string(s) + ": the timing tables below apply to firmware 3.x and\r\n"
              "; later; earlier firmware reports the lane width only after a link retrain.\r\n";
      std::snprintf(line, sizeof line, "[Timing%d]\r\nSettleTime=%d\r\nRetrainDelay = %d \r\nClockSource=Backplane\r\n",
                    s, 100 + (n + s) % 50, 20 + s % 7);
      text += line;
      text += "Description=\"Lane timing of the upstream port, measured at 25 C with the reference cable of "
              "3 m; ports 1 and 2 differ by less than the tolerance\"\r\n";
      for (int k = 0; k < 6; ++k)
      {
         std::snprintf(line, sizeof line, "Lane%dSkew=%d\r\nLane%dEq=0x%02X\r\n", k, (n * 7 + s * 3 + k) % 40, k,
                       (n + k * 11) & 0xFF);
         text += line;
      }
      std::snprintf(line, sizeof line, "Calibration Line0001=%d,%d,%d,%d\r\nCalibration Line0002=%d,%d\r\n", s, n % 97,
                    s * 3, 7, n % 13, s % 5);
      text += line;
   }
   return text;
}

// C chassis, each with the link module in slot 1 behind a host link card of
// its own, and `items` finder items: a quarter of kind 0xF000 with two ports,
// the rest of kind 1 (one in three of those named as discovery leaves out).
std::string systemJson(int chassis, int items)
{
   std::string pci = "{ \"bus\": 0, \"bridges\": [\n";
   std::string boxes;
   for (int c = 1; c <= chassis; ++c)
   {
      const std::string n = std::to_string(c);
      pci += std::string(c > 1 ? ",\n" : "") + "{ \"device\": " + std::to_string(c) +
             ", \"width\": 4, \"bridges\": [ { \"device\": 0, \"width\": 4, \"bridges\": ["
             " { \"device\": 0, \"port\": 1, \"width\": 4, \"bridges\": ["
             " { \"name\": \"module " + n + "\", \"device\": 0, \"link\": \"0xFFFFFFFF\", \"width\": 4, \"bridges\": ["
             " { \"device\": 0, \"port\": 1, \"width\": 4 }, { \"device\": 1, \"port\": 2, \"width\": 4 } ] } ] } ] } ] }";
      boxes += std::string(c > 1 ? ",\n" : "") + "{ \"number\": " + n +
               ", \"slots\": 8, \"vendor\": \"Zequora\", \"model\": \"ZQ PXIe-1088\", \"devices\": ["
               " { \"slot\": 1, \"vendor\": \"Zequora\", \"model\": \"" + kModuleModel +
               "\", \"address\": \"module " + n + "\" } ] }";
   }
   std::string finder;
   for (int i = 0; i < items; ++i)
   {
      char item[256];
      const int bus = 0x40 + i / 256, device = (i / 8) % 32, function = i % 8;
      if (i % 4 == 0)
         std::snprintf(item, sizeof item,
                       "{ \"kind\": \"0xF000\", \"address\": [%d, %d, %d], \"model\": \"ZQ PCIe-4430\", \"ports\": "
                       "[ { \"value\": 1, \"label\": \"A\" }, { \"value\": 2, \"label\": \"B\" } ] }",
                       bus, device, function);
      else
         std::snprintf(item, sizeof item,
                       "{ \"kind\": 1, \"address\": [%d, %d, %d], \"model\": \"%s\", \"linkValue\": %d }", bus,
                       device, function, i % 3 == 0 ? "PXI-KVX-3" : "PXI-KVX-2B", 16 + i % 64);
      finder += std::string(i > 0 ? ",\n" : "") + item;
   }
   return "{ \"pci\": [ " + pci + " ] } ],\n\"chassis\": [\n" + boxes + " ],\n\"finder\": [\n" + finder + " ] }\n";
}

// One generated system.
struct tShape
{
   int chassis;
   int files;
   size_t fileBytes;  // each description grown to this size (0: as it is, about 400 bytes)
   int finderItems;
};

struct tSystemFolder
{
   std::string root;
   std::string modules() const { return root + "\\rm\\PXIe System Modules"; }

   // The description files: the link module's, then as many other remote
   // controllers as embedded controllers. Returns the remote controllers.
   std::vector<std::pair<std::string, std::string>> fill(const tShape& shape, const std::string& moduleText) const
   {
      removeTree(modules());
      CreateDirectoryA(root.c_str(), nullptr);
      CreateDirectoryA((root + "\\rm").c_str(), nullptr);
      CreateDirectoryA(modules().c_str(), nullptr);
      CreateDirectoryA((root + "\\chassis").c_str(), nullptr);
      writeFile(root + "\\system.json", systemJson(shape.chassis, shape.finderItems));
      std::vector<std::pair<std::string, std::string>> controllers{{"Zequora", kModuleModel}};
      writeFile(modules() + "\\" + kModuleModel + ".ini", padded(moduleText, shape.fileBytes, 0));
      for (int i = 1; i < shape.files; ++i)
      {
         char model[32];
         std::snprintf(model, sizeof model, "ZQ PXIe-%c%04d", i % 2 ? '6' : '8', i);
         if (i % 2)
         {
            controllers.emplace_back("Zequora", model);
            writeFile(modules() + "\\" + model + ".ini", padded(standardModuleText(model), shape.fileBytes, i));
         }
         else
            writeFile(modules() + "\\" + model + ".ini", padded(embeddedText(model), shape.fileBytes, i));
      }
      return controllers;
   }
};

// The bytes of the files of a folder.
size_t folderBytes(const std::string& folder)
{
   size_t bytes = 0;
   WIN32_FIND_DATAA found;
   HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
   if (find == INVALID_HANDLE_VALUE)
      return 0;
   do
   {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
         bytes += (size_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
   } while (FindNextFileA(find, &found));
   FindClose(find);
   return bytes;
}

// ---------------------------------------------------------------------------
// The raw floor: what any initialize must do, with nothing of the plug-in in
// it. The same library loads (by the same calls), the same entry points looked
// up, the same driver calls made straight through the stand-ins' exports (the
// event logs are compared), the device records kept, and one listing and read
// of every description file. What the descriptions say about the link modules
// (which models are remote controllers, their port layout) is known in advance.

struct tQpxiStatus;
typedef bool (*tQpxiDescriptionHandler)(tQpxiStatus* status, uint32_t size);
struct tQpxiStatus
{
   int32_t code;
   uint32_t descriptionCapacity;
   tQpxiDescriptionHandler descriptionHandler;
   char* description;
};

bool noDescription(tQpxiStatus*, uint32_t)
{
   return false;
}

// Looks up every name; the first `used` are kept in `entries`.
bool resolveAll(HMODULE module, const char* const* names, size_t count, void** entries, size_t used)
{
   bool all = module != nullptr;
   for (size_t i = 0; all && i < count; ++i)
   {
      void* entry = reinterpret_cast<void*>(GetProcAddress(module, names[i]));
      if (i < used)
      {
         entries[i] = entry;
         all = entry != nullptr;
      }
   }
   return all;
}

// The finder, loaded once per kind, keeping the items of its kind.
struct tRawFinder
{
   int32_t (*openList)(uint32_t*, uint64_t*);
   int32_t (*closeList)(uint64_t);
   int32_t (*getNthItem)(uint64_t, uint32_t, uint64_t*);
   int32_t (*getU32)(uint64_t, uint32_t, uint32_t*);
   int32_t (*getString)(uint64_t, uint32_t, const char**);
   HMODULE module = nullptr;
   uint64_t list = 0;
   std::vector<uint64_t> items;

   bool open(uint32_t kind)
   {
      module = LoadLibraryExA("zqkvxf.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (!resolveAll(module, kFinderEntryPoints, std::size(kFinderEntryPoints), reinterpret_cast<void**>(&openList), 5))
         return false;
      uint32_t count = 0;
      if (openList(&count, &list) != 0)
         return false;
      for (uint32_t n = 0; n < count; ++n)
      {
         uint64_t item = 0;
         uint32_t itemKind = 0;
         if (getNthItem(list, n, &item) == 0 && item != 0 && getU32(item, 0, &itemKind) == 0 && itemKind == kind)
            items.push_back(item);
      }
      return true;
   }
   void close()
   {
      if (list != 0)
         closeList(list);
      if (module != nullptr)
         FreeLibrary(module);
   }
};

struct tRawPort
{
   uint32_t value;
   std::string path;
   std::string label;
};

struct tRawDevice
{
   uint8_t bus, device, function;
   std::string model;
   uint32_t linkValue;
   std::string upstreamPath;
   std::vector<tRawPort> ports;
};

// What the descriptions say, known in advance.
struct tRawLayout
{
   std::string folder;                                            // the link module descriptions
   std::vector<std::pair<std::string, std::string>> controllers;  // (vendor, model)
   std::string upstreamMap;
   std::vector<uint8_t> upstreamNodes;                // what the upstream map adds to the module's path
   std::vector<std::string> downstreamMaps;
   std::vector<std::vector<uint8_t>> downstreamNodes;  // the same for each downstream map
   std::vector<std::string> labels;
   uint32_t widthPerLabel = 0;
};

// A slot path text ("MRrr:nn,...") with nodes put before its first node.
std::string withNodes(const std::string& path, const std::vector<uint8_t>& nodes)
{
   const size_t colon = path.find(':');
   std::string text = path.substr(0, colon + 1);
   char hex[4];
   for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
   {
      std::snprintf(hex, sizeof hex, "%02X,", *node);
      text += hex;
   }
   if (colon + 1 < path.size())
      text += path.substr(colon + 1);
   else if (!nodes.empty())
      text.pop_back();
   return text;
}

class tRawFloor
{
public:
   explicit tRawFloor(const tRawLayout& layout) : _layout(layout) {}

   // One initialize and finalize; false when a library or a call failed.
   bool round()
   {
      std::vector<tRawDevice> devices;
      tRawFinder a, b;
      bool ok = a.open(0xF000) && b.open(1);
      HMODULE pci = ok ? LoadLibraryExW(L"zqpcibrd.dll", nullptr, 0) : nullptr;
      ok = ok && resolveAll(pci, kPciEntryPoints, std::size(kPciEntryPoints), reinterpret_cast<void**>(&_pci), 17);
      ok = ok && finderItems(a, b, devices) && slotModules(devices);
      if (_session != 0xFFFFFFFF)
         _pci.closeSession(_session);
      _session = 0xFFFFFFFF;
      if (pci != nullptr)
         FreeLibrary(pci);
      b.close();
      a.close();
      _devices = devices.size();
      return ok;
   }
   size_t devices() const { return _devices; }

private:
   bool finderItems(tRawFinder& a, tRawFinder& b, std::vector<tRawDevice>& devices)
   {
      for (int stage = 0; stage < 2; ++stage)
      {
         tRawFinder& finder = stage == 0 ? a : b;
         for (uint64_t item : finder.items)
         {
            uint32_t bus = 0, device = 0, function = 0;
            const char* model = nullptr;
            if (finder.getU32(item, 0xF000F010, &bus) != 0 || finder.getU32(item, 0xF000F020, &device) != 0 ||
                finder.getU32(item, 0xF000F030, &function) != 0 || finder.getString(item, 1, &model) != 0)
               return false;
            tRawDevice record{uint8_t(bus), uint8_t(device), uint8_t(function), model ? model : "", 0xFFFFFFFF,
                              "_", {}};
            if (stage == 0)
            {
               uint32_t count = 0;
               if (finder.getU32(item, 0xF000F040, &count) != 0)
                  return false;
               for (uint32_t p = 0; p < count; ++p)
               {
                  uint32_t value = 0;
                  const char* label = nullptr;
                  if (finder.getU32(item, 0xF000F050 + p, &value) != 0 ||
                      finder.getString(item, 0xF000F830 + p, &label) != 0 || label == nullptr)
                     return false;
                  record.ports.push_back(tRawPort{value, "_", label});
               }
            }
            else
            {
               if (record.model == "PXI-KVX-3" || record.model == "PXI-KVX-4")
                  continue;
               if (finder.getU32(item, 0x1F010, &record.linkValue) != 0)
                  return false;
            }
            devices.push_back(std::move(record));
         }
      }
      return true;
   }

   // Every description file listed and read once.
   void readDescriptions() const
   {
      static char buffer[64 * 1024];
      WIN32_FIND_DATAW data;
      const std::wstring folder(_layout.folder.begin(), _layout.folder.end());
      HANDLE find = FindFirstFileW((folder + L"\\*.ini").c_str(), &data);
      if (find == INVALID_HANDLE_VALUE)
         return;
      do
      {
         HANDLE file = CreateFileW((folder + L"\\" + data.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         if (file == INVALID_HANDLE_VALUE)
            continue;
         DWORD got = 0;
         while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got == sizeof buffer)
         {
         }
         CloseHandle(file);
      } while (FindNextFileW(find, &data));
      FindClose(find);
   }

   struct tSlotDevice
   {
      std::string vendor, model;
      uint8_t bus, device, function;
   };

   // The devices in slot 1 of each chassis, as the query library gives them.
   bool slotDevices(std::vector<tSlotDevice>& found) const
   {
      struct
      {
         uint64_t (*openSession)(uint32_t, tQpxiStatus*);
         void* openChassis;
         uint64_t (*openSlot)(uint64_t, uint32_t, tQpxiStatus*);
         void* openDevice;
         void* openContaining;
         uint32_t (*getU32)(uint64_t, uint32_t, tQpxiStatus*);
         const char* (*getString)(uint64_t, uint32_t, tQpxiStatus*);
         uint64_t (*container)(uint64_t, uint32_t, tQpxiStatus*);
         void* duplicateContainer;
         uint64_t (*begin)(uint64_t, tQpxiStatus*);
         uint64_t (*next)(uint64_t, uint64_t*, tQpxiStatus*);
         uint64_t (*end)(uint64_t, tQpxiStatus*);
         void (*destroy)(uint64_t);
         uint64_t (*duplicate)(uint64_t, tQpxiStatus*);
         void (*close)(uint64_t);
      } q;
      HMODULE library = LoadLibraryExW(L"zqqpxi.dll", nullptr, 0);
      if (!resolveAll(library, kQpxiEntryPoints, std::size(kQpxiEntryPoints), reinterpret_cast<void**>(&q), 15))
      {
         if (library != nullptr)
            FreeLibrary(library);
         return false;
      }
      tQpxiStatus status{0, 0, noDescription, nullptr};
      // the items of one container, each kept as a duplicate of its own
      auto items = [&](uint64_t of, uint32_t kind) {
         std::vector<uint64_t> kept;
         const uint64_t container = q.container(of, kind, &status);
         uint64_t at = q.begin(container, &status);
         while (status.code == 0 && at != q.end(container, &status))
         {
            const uint64_t item = q.next(container, &at, &status);
            kept.push_back(q.duplicate(item, &status));
            q.close(item);
         }
         q.destroy(container);
         return kept;
      };
      const uint64_t session = q.openSession(0, &status);
      const std::vector<uint64_t> chassis = items(session, 0);
      for (uint64_t box : chassis)
      {
         const uint64_t slot = q.openSlot(box, 1, &status);
         for (uint64_t device : items(slot, 0x2000))
         {
            const char* vendor = q.getString(device, 0x1000, &status);
            const char* model = q.getString(device, 0x1001, &status);
            const uint32_t bus = q.getU32(device, 0x3000, &status);
            const uint32_t number = q.getU32(device, 0x3001, &status);
            const uint32_t function = q.getU32(device, 0x3002, &status);
            if (status.code == 0)
               found.push_back(tSlotDevice{vendor ? vendor : "", model ? model : "", uint8_t(bus), uint8_t(number),
                                           uint8_t(function)});
            q.close(device);
         }
         q.close(slot);
      }
      for (uint64_t box : chassis)
         q.close(box);
      q.close(session);
      FreeLibrary(library);
      return status.code == 0;
   }

   // The module's own slot path: its bus's bridge's path with its node before it.
   bool modulePath(const tSlotDevice& d, std::string& path)
   {
      uint32_t parent = 0, size = 0;
      if (_pci.findParentBridgeForBus(_session, d.bus, &parent) != 0 ||
          _pci.getBridgeSlotPath(_session, parent, nullptr, &size) != -313002)
         return false;
      std::vector<char> text(size);
      if (_pci.getBridgeSlotPath(_session, parent, text.data(), &size) != 0)
         return false;
      path = withNodes(text.data(), {uint8_t(d.device * 8 + d.function)});
      return true;
   }

   // The bridge at a path: its attribute `attribute`, and its width read while open.
   bool portBridge(const std::string& path, uint32_t attribute, uint32_t& bridge, uint32_t& value, uint32_t& width)
   {
      if (_pci.findBridgeBySlotPath(_session, path.c_str(), &bridge) != 0)
         bridge = 0xFFFFFFFF;
      if (bridge == 0xFFFFFFFF)
         return false;
      if (_pci.getAttributeU32(_session, bridge, attribute, &value) != 0 || _pci.openBridge(_session, bridge) != 0)
         return false;
      const bool read = _pci.getAttributeU32(_session, bridge, 0x20000b00, &width) == 0;
      _pci.closeBridge(_session, bridge);
      return read;
   }

   bool slotModules(std::vector<tRawDevice>& devices)
   {
      readDescriptions();
      std::vector<tSlotDevice> slotted;
      if (!slotDevices(slotted))
         return false;
      uint32_t lowestBus = 0xFF;
      const tSlotDevice* chosen = nullptr;
      for (const tSlotDevice& d : slotted)
         for (const auto& controller : _layout.controllers)
         {
            if (controller.first != d.vendor || controller.second != d.model)
               continue;
            tRawDevice record{d.bus, d.device, d.function, d.model, 0xFFFFFFFF, "_", {}};
            if (_layout.widthPerLabel == 0)
            {
               for (size_t k = 0; k < _layout.downstreamMaps.size(); ++k)
                  record.ports.push_back(tRawPort{0xFFFFFFFF, _layout.downstreamMaps[k], _layout.labels[k + 1]});
            }
            else
            {
               if (_session == 0xFFFFFFFF && _pci.openSession(0, &_session) != 0)
                  return false;
               std::string path;
               uint32_t bridge = 0, width = 0;
               if (!modulePath(d, path) ||
                   !portBridge(withNodes(path, _layout.upstreamNodes), 0x20000000, bridge, record.linkValue, width))
                  return false;
               size_t label = width / _layout.widthPerLabel;
               for (size_t k = 0; k < _layout.downstreamNodes.size() && label < _layout.labels.size(); ++k)
               {
                  uint32_t value = 0;
                  if (!portBridge(withNodes(path, _layout.downstreamNodes[k]), 0x20000300, bridge, value, width))
                     continue;
                  record.ports.push_back(tRawPort{value, "_", _layout.labels[label]});
                  label += width / _layout.widthPerLabel;
               }
               if (label != _layout.labels.size())
                  return false;
            }
            if (record.linkValue == 0xFFFFFFFF)
            {
               record.upstreamPath = _layout.upstreamMap;
               if (d.bus < lowestBus)
               {
                  lowestBus = d.bus;
                  chosen = &d;
               }
            }
            devices.push_back(std::move(record));
         }
      if (chosen != nullptr)
      {
         // the host link card: the bridge above the module's upstream port
         if (_session == 0xFFFFFFFF && _pci.openSession(0, &_session) != 0)
            return false;
         std::string path;
         uint32_t upstream = 0, above = 0;
         uint8_t bus = 0xFF, device = 0xFF, function = 0xFF, upstreamBus = 0;
         if (!modulePath(*chosen, path) ||
             _pci.findBridgeBySlotPath(_session, withNodes(path, _layout.upstreamNodes).c_str(), &upstream) != 0 ||
             _pci.getBridgeParent(_session, upstream, &above) != 0 ||
             _pci.getBridgeAddress(_session, above, &bus, &device, &function) != 0 ||
             _pci.getBridgeAddress(_session, upstream, &upstreamBus, nullptr, nullptr) != 0)
            return false;
         devices.push_back(tRawDevice{bus, device, function, "ZQ PCIe-4410", 0xFFFFFFFF, "_",
                                      {tRawPort{upstreamBus, "_", "1"}}});
      }
      return true;
   }

   const tRawLayout& _layout;
   uint32_t _session = 0xFFFFFFFF;
   size_t _devices = 0;
   struct
   {
      int32_t (*openSession)(uint32_t, uint32_t*);
      int32_t (*closeSession)(uint32_t);
      void* findBridgesByPciIds;
      void* findBridgeByAddress;
      int32_t (*findBridgeBySlotPath)(uint32_t, const char*, uint32_t*);
      int32_t (*findParentBridgeForBus)(uint32_t, uint8_t, uint32_t*);
      int32_t (*getBridgeParent)(uint32_t, uint32_t, uint32_t*);
      void* getBridgeChildren;
      void* getBusChildren;
      void* getRootBuses;
      int32_t (*getBridgeAddress)(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*);
      int32_t (*getBridgeSlotPath)(uint32_t, uint32_t, char*, uint32_t*);
      void* getBridgeIds;
      void* setAttributeU32;
      int32_t (*getAttributeU32)(uint32_t, uint32_t, uint32_t, uint32_t*);
      int32_t (*openBridge)(uint32_t, uint32_t);
      int32_t (*closeBridge)(uint32_t, uint32_t);
   } _pci{};
};

// The layout of the standard link module: upstream "d0f0,-", ports "d0f0" and
// "d1f0", labels 1 to 3, 4 lanes per label.
tRawLayout standardLayout(const std::string& folder, std::vector<std::pair<std::string, std::string>> controllers)
{
   tRawLayout layout;
   layout.folder = folder;
   layout.controllers = std::move(controllers);
   layout.upstreamMap = "d0f0,-";
   layout.downstreamMaps = {"d0f0", "d1f0"};
   layout.downstreamNodes = {{0x00}, {0x08}};
   layout.labels = {"1", "2", "3"};
   layout.widthPerLabel = 4;
   return layout;
}

// ---------------------------------------------------------------------------
// The plug-in, loaded once by path.

struct tPlugin
{
   template <class T>
   static void resolve(HMODULE module, const char* name, T& entry)
   {
      // The step through void* avoids a direct cast between unrelated function pointer types,
      // which compilers warn about. A name that is not exported gives null, and load tests for
      // that.
      entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
   }

   // The types are taken from the declarations in the plug-in's header, so a changed signature
   // shows up when this is compiled. decltype does not evaluate its operand, so no import of the
   // functions is needed.
   decltype(&kvxPlugin_initialize) initialize = nullptr;
   decltype(&kvxPlugin_finalize) finalize = nullptr;
   decltype(&kvxPlugin_getDeviceCount) count = nullptr;
   decltype(&kvxPlugin_getDeviceAttributeUTF8) text = nullptr;

   // True only if all four entry points were found. The module handle is not kept and the library
   // is not freed, so the pointers stay valid until the process ends.
   bool load(const std::string& path)
   {
      HMODULE module = LoadLibraryA(path.c_str());
      if (!module)
         return false;
      resolve(module, "kvxPlugin_initialize", initialize);
      resolve(module, "kvxPlugin_finalize", finalize);
      resolve(module, "kvxPlugin_getDeviceCount", count);
      resolve(module, "kvxPlugin_getDeviceAttributeUTF8", text);
      return initialize && finalize && count && text;
   }
};

void setEventLog(const std::string& path)
{
   // A null value removes the variable from the environment instead of setting it to an empty
   // string. An empty path thus means no event log.
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", path.empty() ? nullptr : path.c_str());
}

// One round of each with the event log on: are the driver calls the same?
bool sameDriverCalls(tPlugin& plugin, tRawFloor& floor, const std::string& folder, std::string& why)
{
   const std::string pluginLog = folder + "\\plugin.log";
   const std::string floorLog = folder + "\\floor.log";
   DeleteFileA(pluginLog.c_str());
   DeleteFileA(floorLog.c_str());
   setEventLog(pluginLog);
   const int32_t code = plugin.initialize();
   uint32_t count = 0;
   plugin.count(&count);
   plugin.finalize();
   setEventLog(floorLog);
   const bool floorOk = floor.round();
   setEventLog("");
   const nZqSim_1_0::tSimAccounts a = nZqSim_1_0::settleSimAccounts(readFile(pluginLog));
   const nZqSim_1_0::tSimAccounts b = nZqSim_1_0::settleSimAccounts(readFile(floorLog));
   DeleteFileA(pluginLog.c_str());
   DeleteFileA(floorLog.c_str());
   if (code != 0)
      why = "initialize returned " + std::to_string(code);
   else if (!floorOk)
      why = "the raw floor failed";
   else if (count != floor.devices())
      why = "devices: " + std::to_string(count) + " and " + std::to_string(floor.devices());
   else if (a.calls != b.calls || a.loads != b.loads)
   {
      why = "the driver calls differ:";
      for (const auto& c : a.calls)
         if (b.callsOf(c.first) != c.second)
            why += " " + c.first + " " + std::to_string(c.second) + "/" + std::to_string(b.callsOf(c.first));
      for (const auto& c : b.calls)
         if (a.callsOf(c.first) == 0)
            why += " " + c.first + " 0/" + std::to_string(c.second);
   }
   else if (!a.balanced() || !b.balanced())
      why = "unbalanced: " + a.describe() + b.describe();
   return why.empty();
}

// Medians in seconds; the callers multiply by 1000 to print milliseconds.
struct tTimes
{
   double plugin;
   double floor;
};

tTimes alternate(tPlugin& plugin, tRawFloor& floor, int rounds)
{
   std::vector<double> p, f;
   for (int r = 0; r < rounds; ++r)
   {
      double t0 = now();
      plugin.initialize();
      plugin.finalize();
      p.push_back(now() - t0);
      t0 = now();
      floor.round();
      f.push_back(now() - t0);
   }
   return tTimes{median(p), median(f)};
}

// The heap bytes a snapshot of the link module folder keeps per description
// it files (the best of three readings), and how many it files.
double keptPerDescription(size_t& filed)
{
   using namespace nZqKvxManagerPxiPlugin_15_0;
   double best = 0;
   filed = 0;
   for (int round = 0; round < 3; ++round)
   {
      const long long before = zqtest::heapBytesInUse();
      tStatusRecord status;
      cTorvaDeviceDbManager manager(status, cTorvaDeviceDbManager::kReadFoldersOnce);
      std::vector<tDeviceListEntry> entries;
      manager.getDeviceList(kPxieRemoteController, entries, status);
      std::vector<tDeviceListEntry>().swap(entries);
      const long long after = zqtest::heapBytesInUse();
      if (status.isFatal())
         return 0;
      // the table's entries, counted once more now that the list is gone
      manager.getDeviceList(kPxieRemoteController, entries, status);
      filed = entries.size();
      const double per = filed ? double(after - before) / double(filed) : 0;
      if (round == 0 || per < best)
         best = per;
   }
   return best;
}

std::string folderOfThisProgram()
{
   char path[MAX_PATH];
   const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
   std::string text(path, n);
   // Keeps the final backslash, so a file name can be appended directly: "C:\bench\a.exe" gives
   // "C:\bench\". With no backslash, npos + 1 wraps to 0 and the result is empty.
   return text.substr(0, text.find_last_of('\\') + 1);
}

// Both ends are included: 1 to 3 gives "1,2,3". A range whose start is above its end gives an
// empty string.
std::string joinedNumbers(int from, int to)
{
   std::string text;
   for (int i = from; i <= to; ++i)
      text += (i > from ? "," : "") + std::to_string(i);
   return text;
}

}  // namespace

int main(int argc, char** argv)
{
   const int rounds = std::max(argc > 1 ? std::atoi(argv[1]) : 5, 1);
   const int bigPorts = argc > 2 ? std::atoi(argv[2]) : 100000;
   const bool filesOnly = argc > 3 && std::string(argv[3]) == "files";

   tSystemFolder system{zqtest::tempFolder() + "zqbench-initialize-" + std::to_string(GetCurrentProcessId())};
   CreateDirectoryA(system.root.c_str(), nullptr);

   tRegistryValue rmPath(nZqKvxManagerPxiPlugin_15_0::kResourceManagerKey,
                         nZqKvxManagerPxiPlugin_15_0::kResourceManagerValue);
   tRegistryValue chassisPath(nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionKey,
                              nZqKvxManagerPxiPlugin_15_0::kChassisDescriptionValue);
   rmPath.set(system.root + "\\rm\\");
   chassisPath.set(system.root + "\\chassis\\");
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", (system.root + "\\system.json").c_str());
   setEventLog("");

   tPlugin plugin;
   if (!plugin.load(folderOfThisProgram() + "zqkvxpxi.dll"))
   {
      std::fprintf(stderr, "cannot load zqkvxpxi.dll beside the program\n");
      return 1;
   }

   std::vector<tShape> shapes;
   for (int chassis : {1, 4, 8, 18})
      for (int files : {10, 100, 1000})
         shapes.push_back(tShape{chassis, files, 0, 0});
   for (int chassis : {1, 18})
      for (int files : {10, 1000})
         shapes.push_back(tShape{chassis, files, 0, 2000});
   for (size_t bytes : {4 * 1024, 16 * 1024})
      for (int files : {10, 100, 1000})
         shapes.push_back(tShape{1, files, bytes, 0});
   shapes.push_back(tShape{18, 1000, 16 * 1024, 2000});
   if (filesOnly)
      shapes.erase(std::remove_if(shapes.begin(), shapes.end(),
                                  [](const tShape& shape) {
                                     return shape.chassis != 1 || shape.finderItems != 0 || shape.files < 100;
                                  }),
                   shapes.end());

   std::printf("initialize + finalize against the raw floor, median of %d rounds each, alternating (ms)\n", rounds);
   // The floor moves with Wine's cost of opening a file (0.045 to 0.17 ms),
   // so what the plug-in adds is also given in ms: per description file and
   // per MB of description text.
   // The files are half link modules, half embedded controllers (which the
   // link module table leaves out): "bytes" is their mean size, "kept" the
   // heap the database holds per link module description it files.
   std::printf("%-8s %-6s %-6s %-7s %10s %10s %7s %10s %9s %9s %8s  %s\n", "chassis", "files", "bytes", "finder",
               "initialize", "raw floor", "ratio", "beyond", "per file", "per MB", "kept B", "driver calls");
   int failures = 0;
   for (const tShape& shape : shapes)
   {
      const auto controllers = system.fill(shape, standardModuleText(kModuleModel));
      const size_t textBytes = folderBytes(system.modules());
      const tRawLayout layout = standardLayout(system.modules(), controllers);
      tRawFloor floor(layout);
      std::string why;
      const bool same = sameDriverCalls(plugin, floor, system.root, why);
      failures += same ? 0 : 1;
      const tTimes t = alternate(plugin, floor, rounds);
      const double beyond = (t.plugin - t.floor) * 1e3;
      size_t filed = 0;
      const double kept = keptPerDescription(filed);
      std::printf("%-8d %-6d %-6zu %-7d %10.2f %10.2f %6.2fx %10.2f %9.3f %9.2f %8.0f  %s\n", shape.chassis,
                  shape.files, textBytes / size_t(shape.files), shape.finderItems, t.plugin * 1e3, t.floor * 1e3,
                  t.plugin / t.floor, beyond, beyond / shape.files,
                  textBytes ? beyond / (double(textBytes) / (1024.0 * 1024.0)) : 0.0, kept,
                  same ? "equal" : why.c_str());
      std::fflush(stdout);
   }

   // One chassis whose link module describes many downstream ports (without a
   // link width, so no port is looked for on the PCI bus): the description's
   // cost beyond reading the file.
   {
      std::string sections;
      std::vector<std::string> maps, labels{"1"};
      for (int p = 1; p <= bigPorts; ++p)
      {
         maps.push_back("d" + std::to_string(p % 32) + "f0");
         labels.push_back(std::to_string(p + 1));
         sections += "[DownstreamPort" + std::to_string(p) + "]\r\nTraversalMap=" + maps.back() + "\r\n";
      }
      const std::string text =
         linkModuleText(kModuleModel, joinedNumbers(1, bigPorts), joinedNumbers(1, bigPorts + 1), false, sections);
      tRawLayout layout = standardLayout(system.modules(), system.fill(tShape{1, 1, 0, 0}, text));
      layout.downstreamMaps = maps;
      layout.labels = labels;
      layout.widthPerLabel = 0;
      tRawFloor floor(layout);
      std::string why;
      const bool same = sameDriverCalls(plugin, floor, system.root, why);
      failures += same ? 0 : 1;
      const tTimes t = alternate(plugin, floor, std::max(rounds / 2, 1));
      std::printf("\n%d downstream ports (%.1f MB): initialize %.1f ms, raw floor (file read, records) %.1f ms, "
                  "beyond %.1f ms; driver calls %s\n",
                  bigPorts, text.size() / (1024.0 * 1024.0), t.plugin * 1e3, t.floor * 1e3,
                  (t.plugin - t.floor) * 1e3, same ? "equal" : why.c_str());
   }

   // The slot text of the link module against one load and unload of the
   // query library, which the query does each time.
   {
      system.fill(tShape{1, 10, 0, 0}, standardModuleText(kModuleModel));
      plugin.initialize();
      uint32_t count = 0;
      plugin.count(&count);
      uint32_t device = count;
      char text[256];
      for (uint32_t d = 0; d < count && device == count; ++d)
         if (plugin.text(d, 0x2000500, text) == 0)
            device = d;
      const int kQueries = 50;
      std::vector<double> query, load;
      for (int i = 0; i < kQueries; ++i)
      {
         double t0 = now();
         plugin.text(device, 0x2000500, text);
         query.push_back(now() - t0);
         t0 = now();
         HMODULE library = LoadLibraryExA("zqqpxi.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
         FreeLibrary(library);
         load.push_back(now() - t0);
      }
      plugin.finalize();
      std::printf("\nslot text (%s): %.3f ms, load and unload of zqqpxi.dll %.3f ms (medians of %d)\n",
                  device < count ? text : "none found", median(query) * 1e3, median(load) * 1e3, kQueries);
   }

   removeTree(system.root);
   return failures ? 1 : 0;
}
