// zqdesccheck: checks link module descriptions the way the plug-in reads them.
//
// Without arguments it shows the registered description folders and every PXIe
// remote controller (chassis link module) description the database holds, with
// the port layout that device discovery is given and whether discovery can use
// it. With file arguments it opens each file with the remote controller
// description class, as the database does, and prints its layout or why it is
// refused, so that a file can be checked before it is installed.
//
// Exit codes: 0 all is well; 1 a failure, a refused file or a layout that
// discovery rejects; 2 a usage error.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/cPxiFilePaths.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

const char* const kRemoteControllerFolder = "PXIe System Modules\\";

struct tCodeText
{
   int32_t code;
   const char* name;
   const char* meaning;
};

// The codes a description check can meet, with what they mean for the file or
// folder at hand.
const tCodeText kCodeTexts[] = {
   {zqapalerr_memoryFull, "zqapalerr_memoryFull", "out of memory"},
   {-52006, "", "not found (registry value or key missing)"},
   {-52009, "", "access denied"},
   {kZqDtWarnNoMatch, "kZqDtWarnNoMatch", "no file or folder matched"},
   {kZqDtErrDocumentCreate, "kZqDtErrDocumentCreate", "out of memory while reading the file"},
   {kZqDtErrEmptyPath, "kZqDtErrEmptyPath", "the path is empty"},
   {kZqDtErrFileOpen, "kZqDtErrFileOpen", "the file cannot be opened or read"},
   {kZqDtErrNoFileOpen, "kZqDtErrNoFileOpen", "no file is open"},
   {kZqDtErrReadOnly, "kZqDtErrReadOnly", "the file is open read-only"},
   {kZqDtErrStoreFailed, "kZqDtErrStoreFailed", "the file cannot be written"},
   {kZqDtErrReadFailed, "kZqDtErrReadFailed", "a value cannot be read as the type it must have"},
   {kZqDtErrNoSection, "kZqDtErrNoSection", "a section is missing"},
   {kZqDtErrNotFound, "kZqDtErrNotFound", "a required key is missing"},
   {kZqDtErrBadValue, "kZqDtErrBadValue", "a value is not one of those allowed"},
   {kZqDtErrInvalidArgument, "kZqDtErrInvalidArgument",
    "not a remote controller description (\"ModuleStyle\" is not \"Remote\")"},
   {kZqDtErrEmptyPattern, "kZqDtErrEmptyPattern", "the search pattern is empty"},
   {kZqDtErrSearchFailed, "kZqDtErrSearchFailed", "the folder cannot be listed (does it exist?)"},
   {kZqDtErrConversion, "kZqDtErrConversion", "a text conversion or system call failed"},
   {kZqDtErrDatabase, "kZqDtErrDatabase", "the database has no table for the kind of description"},
   {kZqDtErrDatabase2, "kZqDtErrDatabase2", "the database holds no description of that vendor and model"},
   {kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", "the hardware description database failed"},
   {kKvxManErrInvalidParam, "kKvxManErrInvalidParam", "invalid parameter"},
};

std::string describeCode(int32_t code)
{
   std::string text = std::to_string(code);
   for (const tCodeText& entry : kCodeTexts)
      if (entry.code == code)
      {
         if (*entry.name != '\0')
            text += std::string(" ") + entry.name;
         return text + ": " + entry.meaning;
      }
   return text + ": unknown code";
}

std::string quoted(const std::vector<std::string>& items)
{
   std::string text;
   for (const std::string& item : items)
      text += (text.empty() ? "\"" : " \"") + item + "\"";
   return text.empty() ? "none" : text;
}

std::string narrow(const wchar_t* text)
{
   const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
   if (n <= 1)
      return std::string();
   std::string out(static_cast<size_t>(n - 1), '\0');
   WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
   return out;
}

// A port layout as the database hands it to discovery.
struct tLayout
{
   std::string upstreamMap;
   std::vector<std::string> downstreamMaps;
   std::vector<std::string> labels;
   uint32_t widthPerLabel = 0;
};

// Prints the layout and the verdict that discovery would reach; false when
// discovery would reject it.
bool printLayout(const tLayout& layout)
{
   std::printf("  UpstreamMap        \"%s\"\n", layout.upstreamMap.c_str());
   std::printf("  DownstreamMaps     %s\n", quoted(layout.downstreamMaps).c_str());
   std::printf("  Labels             %s\n", quoted(layout.labels).c_str());
   std::printf("  LinkWidthPerLabel  %lu\n", static_cast<unsigned long>(layout.widthPerLabel));
   const size_t ports = layout.downstreamMaps.size();
   if (ports == 0)
   {
      std::printf("  Layout             consistent: no downstream ports\n");
      return true;
   }
   if (layout.labels.size() < ports + 1)
   {
      std::printf("  Layout             inconsistent: %u downstream ports need at least %u labels, %u given"
                  " (discovery fails with -388802 kKvxManErrInvalidParam)\n",
                  static_cast<unsigned>(ports), static_cast<unsigned>(ports + 1),
                  static_cast<unsigned>(layout.labels.size()));
      return false;
   }
   if (layout.widthPerLabel == 0)
      std::printf("  Layout             consistent: %u downstream ports, labels taken in order (no walk)\n",
                  static_cast<unsigned>(ports));
   else
      std::printf("  Layout             consistent: %u downstream ports, walked at %lu lanes per label\n",
                  static_cast<unsigned>(ports), static_cast<unsigned long>(layout.widthPerLabel));
   return true;
}

// The registered folders; false when the resource manager's is missing.
bool printFolders()
{
   std::printf("Description folders\n");
   tStatusRecord rmStatus;
   const std::string& rm = cPxiFilePaths::getResourceManagerPath(rmStatus);
   if (rmStatus.isFatal())
      std::printf("  ResourceManager    missing: %s\n", describeCode(rmStatus.code).c_str());
   else
      std::printf("  ResourceManager    \"%s\"\n", rm.c_str());
   tStatusRecord chassisStatus;
   const std::string& chassis = cPxiFilePaths::getChassisDescriptionPath(chassisStatus);
   if (chassisStatus.isFatal())
      std::printf("  ChassisDescription missing: %s\n", describeCode(chassisStatus.code).c_str());
   else
      std::printf("  ChassisDescription \"%s\"\n", chassis.c_str());
   if (rmStatus.isNotFatal())
      std::printf("Remote controller descriptions in \"%s%s\"\n", rm.c_str(), kRemoteControllerFolder);
   return rmStatus.isNotFatal();
}

// The database's own code behind a failure of the facade, which passes on only
// its software fault.
int32_t databaseCode()
{
   tStatusRecord status;
   cTorvaDeviceDbManager::acquireInstance(status);
   if (cTorvaDeviceDbManager* manager = cTorvaDeviceDbManager::getInstance())
   {
      std::vector<tDeviceListEntry> entries;
      manager->getDeviceList(kPxieRemoteController, entries, status);
   }
   cTorvaDeviceDbManager::releaseInstance();
   return status.code;
}

int checkDatabase()
{
   const bool haveFolder = printFolders();
   cHardwareInfoDb database;
   std::vector<tRemoteControllerId> controllers;
   try
   {
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      std::printf("Listing failed: %s\n", describeCode(e.code()).c_str());
      const int32_t own = databaseCode();
      if (own < 0)
         std::printf("  database: %s\n", describeCode(own).c_str());
      else if (!haveFolder)
         std::printf("  the resource manager's folder is not registered\n");
      return 1;
   }

   unsigned consistent = 0;
   unsigned inconsistent = 0;
   unsigned failed = 0;
   for (const tRemoteControllerId& controller : controllers)
   {
      std::printf("%s / %s\n", controller.vendor.c_str(), controller.model.c_str());
      tLayout layout;
      try
      {
         database.getRemoteControllerPorts(controller.vendor, controller.model, layout.upstreamMap,
                                           layout.downstreamMaps, layout.labels, layout.widthPerLabel);
      }
      catch (const zqerr::Exception& e)
      {
         std::printf("  Ports failed: %s\n", describeCode(e.code()).c_str());
         ++failed;
         continue;
      }
      if (printLayout(layout))
         ++consistent;
      else
         ++inconsistent;
   }
   std::printf("%u remote controllers: %u consistent, %u inconsistent, %u failed\n",
               static_cast<unsigned>(controllers.size()), consistent, inconsistent, failed);
   return inconsistent == 0 && failed == 0 ? 0 : 1;
}

// After a refused file: the first required key that is missing, or the value
// that is not allowed, so that the integrator knows what to fix.
void explainRefusal(cPxieRemoteControllerIni& file, int32_t code)
{
   tStatusRecord probe;
   auto has = [&](const std::string& section, const char* key) {
      tStatusRecord s;
      return file.hasKey(section.c_str(), key, s) && s.isNotFatal();
   };
   auto text = [&](const char* section, const char* key) {
      tStatusRecord s;
      std::string value;
      file.getString(section, key, value, s);
      return value;
   };
   if (code == kZqDtErrInvalidArgument)
   {
      std::printf("  [ModuleParams] ModuleStyle is \"%s\"\n", text("ModuleParams", "ModuleStyle").c_str());
      return;
   }
   if (code == kZqDtErrBadValue)
   {
      const std::string integrated = text("ModuleParams", "Integrated");
      if (has("ModuleParams", "Integrated") && integrated != "No" && integrated != "Yes")
         std::printf("  [ModuleParams] Integrated is \"%s\"; it must be No or Yes\n", integrated.c_str());
      else
         std::printf("  [ModuleParams] LinkWidthPerLabel is \"%s\"; it must be 1, 4, 8 or 16\n",
                     text("ModuleParams", "LinkWidthPerLabel").c_str());
      return;
   }
   if (code != kZqDtErrNotFound)
      return;
   struct tRequired
   {
      std::string section;
      const char* key;
   };
   std::vector<tRequired> required = {{"ModuleParams", "ModuleStyle"}, {"ModuleId", "Vendor"},
                                      {"ModuleId", "Model"},           {"ModuleParams", "PossibleLinkTypes"},
                                      {"UpstreamPort", "TraversalMap"}};
   std::vector<std::string> ports;
   file.getStringList("ModuleParams", "DownstreamPorts", ports, probe);
   if (probe.isNotFatal())
   {
      for (const std::string& port : ports)
         required.push_back({"DownstreamPort" + port, "TraversalMap"});
      required.push_back({"ModuleParams", "Labels"});
   }
   for (const tRequired& r : required)
      if (!has(r.section, r.key))
      {
         std::printf("  missing key: [%s] %s\n", r.section.c_str(), r.key);
         return;
      }
}

// Opens one file as the database does; true when it is valid and discovery can
// use its layout.
bool checkFile(const wchar_t* path)
{
   std::printf("%s\n", narrow(path).c_str());
   cPxieRemoteControllerIni file;
   tStatusRecord status;
   file.openW(path, 0, status);
   if (status.isFatal())
   {
      std::printf("  invalid: %s\n", describeCode(status.code).c_str());
      explainRefusal(file, status.code);
      return false;
   }
   std::string vendor;
   std::string model;
   file.getVendor(vendor, status);
   file.getModel(model, status);
   std::printf("  Vendor             \"%s\"\n", vendor.c_str());
   std::printf("  Model              \"%s\"\n", model.c_str());

   // The layout as the database's facade hands it out: a module without
   // downstream ports, labels or link width is handed out without ports.
   tLayout layout;
   file.getUpstreamTraversalMap(layout.upstreamMap, status);
   tStatusRecord portStatus;
   std::vector<std::string> maps;
   std::vector<std::string> labels;
   file.getDownstreamTraversalMaps(maps, portStatus);
   file.getLabels(labels, portStatus);
   const uint32_t width = file.getLinkWidthPerLabel(portStatus);
   if (portStatus.isNotFatal())
   {
      layout.downstreamMaps = maps;
      layout.labels = labels;
      layout.widthPerLabel = width;
   }
   else if (portStatus.code != kZqDtErrNotFound)
      mergeRecord(&status, &portStatus);
   if (status.isFatal())
   {
      std::printf("  invalid: %s\n", describeCode(status.code).c_str());
      return false;
   }
   const bool usable = printLayout(layout);
   if (portStatus.isFatal() && !maps.empty())
      std::printf("  note: the file lists %u downstream ports but no LinkWidthPerLabel;"
                  " the module is handed out without ports\n",
                  static_cast<unsigned>(maps.size()));
   std::printf(usable ? "  valid\n" : "  invalid: layout\n");
   return usable;
}

void printHelp()
{
   std::printf(
      "Usage: zqdesccheck [FILE...]\n"
      "\n"
      "Without FILE: shows the registered description folders (HKLM, 32-bit view:\n"
      "  SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion Path and\n"
      "  SOFTWARE\\PXISA\\CurrentVersion ChassisDescriptionFilePath) and every link module\n"
      "  (PXIe remote controller) description the database holds, with the port layout\n"
      "  device discovery is given and whether discovery can use it. Files that do not\n"
      "  parse are left out by the database; check them by name.\n"
      "With FILE: opens each file as a link module description, as the database does,\n"
      "  and prints its layout, or the status code that refuses it and why.\n"
      "\n"
      "Exit code: 0 all valid and consistent; 1 a failure, a refused file or a layout\n"
      "  discovery rejects; 2 a usage error.\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::vector<const wchar_t*> files;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--help" || arg == L"-h" || arg == L"/?")
      {
         printHelp();
         return 0;
      }
      if (arg.size() > 1 && arg[0] == L'-')
      {
         std::fprintf(stderr, "zqdesccheck: unknown option %s (see --help)\n", narrow(argv[i]).c_str());
         return 2;
      }
      files.push_back(argv[i]);
   }
   if (files.empty())
      return checkDatabase();

   unsigned valid = 0;
   for (const wchar_t* file : files)
      valid += checkFile(file) ? 1 : 0;
   std::printf("%u files: %u valid, %u invalid\n", static_cast<unsigned>(files.size()), valid,
               static_cast<unsigned>(files.size()) - valid);
   return valid == files.size() ? 0 : 1;
}
