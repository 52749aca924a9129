// Benchmark under Wine: kvxPlugin_initialize + kvxPlugin_finalize of the real
// plug-in against its cost floor on generated simulated systems, the slot-text
// query against one load and unload of the query library, and cIniFile random
// lookups against GetPrivateProfileStringA on the same file.
//
// The floor does what no initialize can avoid: the same library loads, entry
// point lookups and driver calls (discovery itself, through the same wrappers,
// checked equal in the stand-ins' event log) and one listing and read of every
// description file, with the answers about the link module known in advance.
// The two are timed alternately in the same run; medians are printed.
//
//   bench_initialize [rounds=5] [ports=100000]
//
// Run it with bench/run.sh (the shipped, stripped binaries); it writes the two
// registry values of the description folders and restores them at the end.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "bench/BenchClock.h"
#include "bench/tRegistryValue.h"
#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/inifile/cIniFile.h"
#include "simulator/common/tSimAccounts.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/interfaces/iHardwareInfoDb.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"
#include "zqerr/Exception.h"
#include "zqerr/tStatus.h"
#include "zqerr/tStatusRecord.h"
#include "zqkvxpxi.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

using zqbench::median;
using zqbench::now;
using zqbench::tRegistryValue;
using zqtest::readFile;
using zqtest::removeTree;
using zqtest::writeFile;

// ---------------------------------------------------------------------------
// Registry values of the description folders, put back as they were at the end.

const char kRmKey[] = "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion";
const char kChassisKey[] = "SOFTWARE\\PXISA\\CurrentVersion";

// ---------------------------------------------------------------------------
// Generated systems: one folder, refilled for every system (the plug-in reads
// the folders' registry values once per process).

const char kModuleModel[] = "ZQ PXIe-4410";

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

// C chassis, each with the link module in slot 1 behind a host link card of its own.
std::string systemJson(int chassis)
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
   return "{ \"pci\": [ " + pci + " ] } ],\n\"chassis\": [\n" + boxes + " ] }\n";
}

struct tSystemFolder
{
   std::string root;
   std::string modules() const { return root + "\\rm\\PXIe System Modules"; }

   // The description files: the link module's, then as many other remote
   // controllers as embedded controllers. Returns the remote controllers in
   // the database's order.
   std::vector<tRemoteControllerId> fill(int chassis, int files, const std::string& moduleText) const
   {
      removeTree(modules());
      CreateDirectoryA(root.c_str(), nullptr);
      CreateDirectoryA((root + "\\rm").c_str(), nullptr);
      CreateDirectoryA(modules().c_str(), nullptr);
      CreateDirectoryA((root + "\\chassis").c_str(), nullptr);
      writeFile(root + "\\system.json", systemJson(chassis));
      std::vector<tRemoteControllerId> controllers{{"Zequora", kModuleModel}};
      writeFile(modules() + "\\" + kModuleModel + ".ini", moduleText);
      for (int i = 1; i < files; ++i)
      {
         char model[32];
         std::snprintf(model, sizeof model, "ZQ PXIe-%c%04d", i % 2 ? '6' : '8', i);
         if (i % 2)
         {
            controllers.push_back(tRemoteControllerId{"Zequora", model});
            writeFile(modules() + "\\" + model + ".ini", standardModuleText(model));
         }
         else
            writeFile(modules() + "\\" + model + ".ini", embeddedText(model));
      }
      std::sort(controllers.begin(), controllers.end(),
                [](const tRemoteControllerId& a, const tRemoteControllerId& b) {
                   return a.vendor != b.vendor ? a.vendor < b.vendor : a.model < b.model;
                });
      return controllers;
   }
};

// ---------------------------------------------------------------------------
// The floor's database: one listing and one read of every description file,
// the answers known beforehand.

class tFloorDatabase : public iHardwareInfoDb
{
public:
   tFloorDatabase(const std::string& folder, const std::vector<tRemoteControllerId>& controllers,
                  const std::vector<std::string>& downstreamMaps, const std::vector<std::string>& labels,
                  uint32_t width)
      : _folder(folder), _controllers(controllers), _maps(downstreamMaps), _labels(labels), _width(width)
   {
   }

   void getRemoteControllers(std::vector<tRemoteControllerId>& controllers) override
   {
      static char buffer[64 * 1024];
      WIN32_FIND_DATAW data;
      const std::wstring folder(_folder.begin(), _folder.end());
      HANDLE find = FindFirstFileW((folder + L"\\*.ini").c_str(), &data);
      if (find != INVALID_HANDLE_VALUE)
      {
         do
         {
            FILE* f = _wfopen((folder + L"\\" + data.cFileName).c_str(), L"rb");
            if (!f)
               continue;
            while (std::fread(buffer, 1, sizeof buffer, f) == sizeof buffer)
            {
            }
            std::fclose(f);
         } while (FindNextFileW(find, &data));
         FindClose(find);
      }
      controllers.insert(controllers.end(), _controllers.begin(), _controllers.end());
   }

   void getRemoteControllerPorts(const std::string&, const std::string&, std::string& upstreamMap,
                                 std::vector<std::string>& downstreamMaps, std::vector<std::string>& labels,
                                 uint32_t& widthPerLabel) override
   {
      upstreamMap = "d0f0,-";
      downstreamMaps = _maps;
      labels = _labels;
      widthPerLabel = _width;
   }

private:
   std::string _folder;
   std::vector<tRemoteControllerId> _controllers;
   std::vector<std::string> _maps;
   std::vector<std::string> _labels;
   uint32_t _width;
};

// The initialization sequence with the floor's database, then what finalize does.
void floorRound(iHardwareInfoDb& database)
{
   const boost::shared_ptr<iSystemDescriptionAccessor> accessor = boost::make_shared<cSystemDescriptionAccessor>();
   std::unique_ptr<cPxiKvxDeviceCache> cache;
   {
      tStatusRecord statusA;
      cFinderWrapper finderA(0xF000, statusA);
      raiseIfFailed(&statusA);
      tStatusRecord statusB;
      cFinderWrapper finderB(1, statusB);
      raiseIfFailed(&statusB);
      tStatus pciStatus;
      nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex pciWrapper(pciStatus);
      raiseIfFailed(&pciStatus);
      cache.reset(new cPxiKvxDeviceCache(accessor, &database, &finderA, &finderB, &pciWrapper));
   }
   cache.reset();
}

// ---------------------------------------------------------------------------
// The plug-in, loaded once by path.

struct tPlugin
{
   template <class T>
   static void resolve(HMODULE module, const char* name, T& entry)
   {
      entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
   }

   decltype(&kvxPlugin_initialize) initialize = nullptr;
   decltype(&kvxPlugin_finalize) finalize = nullptr;
   decltype(&kvxPlugin_getDeviceCount) count = nullptr;
   decltype(&kvxPlugin_getDeviceAttributeUTF8) text = nullptr;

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
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", path.empty() ? nullptr : path.c_str());
}

// One round of each with the event log on: are the driver calls the same?
bool sameDriverCalls(tPlugin& plugin, iHardwareInfoDb& floor, const std::string& folder, std::string& why)
{
   const std::string pluginLog = folder + "\\plugin.log";
   const std::string floorLog = folder + "\\floor.log";
   DeleteFileA(pluginLog.c_str());
   DeleteFileA(floorLog.c_str());
   setEventLog(pluginLog);
   const int32_t code = plugin.initialize();
   plugin.finalize();
   setEventLog(floorLog);
   floorRound(floor);
   setEventLog("");
   const nZqSim_1_0::tSimAccounts a = nZqSim_1_0::settleSimAccounts(readFile(pluginLog));
   const nZqSim_1_0::tSimAccounts b = nZqSim_1_0::settleSimAccounts(readFile(floorLog));
   DeleteFileA(pluginLog.c_str());
   DeleteFileA(floorLog.c_str());
   if (code != 0)
      why = "initialize returned " + std::to_string(code);
   else if (a.calls != b.calls || a.loads != b.loads)
      why = "the driver calls differ";
   return why.empty();
}

struct tTimes
{
   double plugin;
   double floor;
};

tTimes alternate(tPlugin& plugin, iHardwareInfoDb& floor, int rounds)
{
   std::vector<double> p, f;
   for (int r = 0; r < rounds; ++r)
   {
      double t0 = now();
      plugin.initialize();
      plugin.finalize();
      p.push_back(now() - t0);
      t0 = now();
      floorRound(floor);
      f.push_back(now() - t0);
   }
   return tTimes{median(p), median(f)};
}

std::string folderOfThisProgram()
{
   char path[MAX_PATH];
   const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
   std::string text(path, n);
   return text.substr(0, text.find_last_of('\\') + 1);
}

std::string joinedNumbers(int from, int to)
{
   std::string text;
   for (int i = from; i <= to; ++i)
      text += (i > from ? "," : "") + std::to_string(i);
   return text;
}

// ---------------------------------------------------------------------------
// cIniFile lookups against GetPrivateProfileStringA: 40 sections of 8 keys
// with values of about 220 bytes (75 KB), looked up in random order.

void lookups(const std::string& folder)
{
   const int kSections = 40, kKeys = 8;
   std::string text;
   for (int s = 0; s < kSections; ++s)
   {
      text += "[Section " + std::to_string(s) + "]\r\n";
      for (int k = 0; k < kKeys; ++k)
      {
         text += "Key" + std::to_string(k) + " = ";
         for (int i = 0; i < 26; ++i)
            text += "value" + std::to_string((s * kKeys + k + i) % 10000) + ",";
         text += "\r\n";
      }
      text += "\r\n";
   }
   const std::string path = folder + "\\lookups.ini";
   writeFile(path, text);

   std::vector<std::pair<std::string, std::string>> order;
   for (int s = 0; s < kSections; ++s)
      for (int k = 0; k < kKeys; ++k)
         order.emplace_back("Section " + std::to_string(s), "Key" + std::to_string(k));
   std::mt19937 random(42);
   std::shuffle(order.begin(), order.end(), random);

   nZqPxiDriverTools_1_0::cIniFile ini;
   tStatusRecord status;
   ini.open(path.c_str(), nZqPxiDriverTools_1_0::kIniOpenReadOnly, status);
   std::string value;
   const int kOurs = 200000;
   double t0 = now();
   size_t bytes = 0;
   for (int i = 0; i < kOurs; ++i)
   {
      const auto& name = order[size_t(i) % order.size()];
      ini.getString(name.first.c_str(), name.second.c_str(), value, status);
      bytes += value.size();
   }
   const double ours = (now() - t0) / kOurs;

   const int kTheirs = 2000;
   char buffer[1024];
   t0 = now();
   for (int i = 0; i < kTheirs; ++i)
   {
      const auto& name = order[size_t(i) % order.size()];
      bytes += GetPrivateProfileStringA(name.first.c_str(), name.second.c_str(), "", buffer, sizeof buffer,
                                        path.c_str());
   }
   const double theirs = (now() - t0) / kTheirs;
   std::printf("\nrandom lookups in a %.0f KB file (%d sections, %d keys): cIniFile %.3f us, "
               "GetPrivateProfileStringA %.1f us, ratio %.0fx%s\n",
               text.size() / 1024.0, kSections, kSections * kKeys, ours * 1e6, theirs * 1e6, theirs / ours,
               status.isFatal() ? " (cIniFile failed)" : "");
   DeleteFileA(path.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
   const int rounds = std::max(argc > 1 ? std::atoi(argv[1]) : 5, 1);
   const int bigPorts = argc > 2 ? std::atoi(argv[2]) : 100000;

   tSystemFolder system{zqtest::tempFolder() + "zqbench-initialize-" + std::to_string(GetCurrentProcessId())};
   CreateDirectoryA(system.root.c_str(), nullptr);

   tRegistryValue rmPath(kRmKey, "Path");
   tRegistryValue chassisPath(kChassisKey, "ChassisDescriptionFilePath");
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

   const std::vector<std::string> maps{"d0f0", "d1f0"};
   const std::vector<std::string> labels{"1", "2", "3"};
   const int chassisCounts[] = {1, 4, 8, 18};
   const int fileCounts[] = {10, 100, 1000};
   std::printf("initialize + finalize against the floor, median of %d rounds each, alternating (ms)\n", rounds);
   std::printf("%-8s %-6s %10s %10s %7s  %s\n", "chassis", "files", "initialize", "floor", "ratio",
               "driver calls");
   int failures = 0;
   for (int chassis : chassisCounts)
   {
      for (int files : fileCounts)
      {
         const std::vector<tRemoteControllerId> controllers =
            system.fill(chassis, files, standardModuleText(kModuleModel));
         tFloorDatabase floor(system.modules(), controllers, maps, labels, 4);
         std::string why;
         const bool same = sameDriverCalls(plugin, floor, system.root, why);
         failures += same ? 0 : 1;
         const tTimes t = alternate(plugin, floor, rounds);
         std::printf("%-8d %-6d %10.2f %10.2f %6.2fx  %s\n", chassis, files, t.plugin * 1e3, t.floor * 1e3,
                     t.plugin / t.floor, same ? "equal" : why.c_str());
         std::fflush(stdout);
      }
   }

   // One chassis whose link module describes many downstream ports (without a
   // link width, so no port is looked for on the PCI bus): the description's
   // cost beyond reading the file.
   {
      std::string sections;
      for (int p = 1; p <= bigPorts; ++p)
         sections += "[DownstreamPort" + std::to_string(p) + "]\r\nTraversalMap=d" + std::to_string(p % 32) + "f0\r\n";
      const std::string text =
         linkModuleText(kModuleModel, joinedNumbers(1, bigPorts), joinedNumbers(1, bigPorts + 1), false, sections);
      const std::vector<tRemoteControllerId> controllers = system.fill(1, 1, text);
      tFloorDatabase floor(system.modules(), controllers, {}, {}, 0);
      const tTimes t = alternate(plugin, floor, std::max(rounds / 2, 1));
      std::printf("\n%d downstream ports (%.1f MB): initialize %.1f ms, floor (file read) %.1f ms, "
                  "beyond the read %.1f ms\n",
                  bigPorts, text.size() / (1024.0 * 1024.0), t.plugin * 1e3, t.floor * 1e3,
                  (t.plugin - t.floor) * 1e3);
   }

   // The slot text of the link module against one load and unload of the
   // query library, which the query does each time.
   {
      system.fill(1, 10, standardModuleText(kModuleModel));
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

   lookups(system.root);
   removeTree(system.root);
   return failures ? 1 : 0;
}
