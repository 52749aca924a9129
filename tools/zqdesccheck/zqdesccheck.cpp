// zqdesccheck: judges hardware descriptions, and a live system, the way the
// plug-in and its database read them, with their own code.
//
//   zqdesccheck [--kind K] FILE...  each file as the database opens it: as a
//                                   link module, or as kind K, or as the kind
//                                   of the registered folder it lies in
//   zqdesccheck --folder [DIR]      every "*.ini" file of every registered
//                                   description folder (or of DIR)
//   zqdesccheck --system            the live system: slot-1 devices, walks, devices
//   zqdesccheck                     the registered folders, then the live system
//                                   when the platform's libraries are present
//
// Findings are printed as compilers print theirs ("FILE:LINE: error: ...
// [rule-id]"); --json writes one document instead, --quiet only the findings
// and the summary line.
//
// Exit codes: 0 every file would be used and no layout is faulty (and, for the
// live system, initialization succeeds and every slot-1 device is described);
// 1 otherwise (--warnings-as-errors: also when a warning was found); 2 a usage
// error; 3 a named file or folder does not exist or cannot be read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/PxiRegistryKeys.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/tDescriptionCheck.h"
#include "tools/zqdesccheck/tFolderCheck.h"
#include "tools/zqdesccheck/tKindCheck.h"
#include "tools/zqdesccheck/tLiveCheck.h"
#include "tools/zqdesccheck/tDraft.h"
#include "tools/zqdesccheck/tRepairRun.h"
#include "tools/zqdesccheck/tReport.h"
#include "tools/common/tToolVersion.h"
#include "tools/common/tWideText.h"

using namespace nZqDescCheck;
using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

void printHelp()
{
   std::printf(
      "Usage: zqdesccheck [[--kind KIND] FILE... | --folder [DIR] [--kind KIND] | --system]\n"
      "                   [--json | --quiet] [--warnings-as-errors] [--fix | --diff] [--no-backup]\n"
      "       zqdesccheck --system --draft FOLDER | --system --draft --into-registered\n"
      "       zqdesccheck --version\n"
      "\n"
      "FILE...        opens each file as the plug-in's database does, and says whether it\n"
      "               is used, why it is refused (file, section and key, the value as\n"
      "               written, what is expected) and, for a link module (PXIe remote\n"
      "               controller) description, what discovery makes of its port layout.\n"
      "               A file is read as the kind --kind names, else as the kind of the\n"
      "               registered folder it lies in, else as a link module description.\n"
      "               Exit 0 when every file is a valid description of its kind.\n"
      "--kind KIND    module        \"PXIe System Modules\": link modules (the default)\n"
      "               controller    \"Hardware Descriptions\\Controllers\": PXI remote and\n"
      "                             embedded controllers\n"
      "               upstream      \"UpstreamKVX\": upstream KVX modules\n"
      "               pxie-chassis  \"PXIe Chassis\": PXIe chassis descriptions\n"
      "               chassis       the chassis description folder\n"
      "               For controllers and upstream modules the tree of PCI functions is\n"
      "               shown, or where it is refused (which FunctionList or DeviceList\n"
      "               entry, which section).\n"
      "--folder [DIR] every *.ini file of every registered description folder, kind by\n"
      "               kind (link modules first), or of DIR only (as KIND, else as the\n"
      "               kind of the registered folder DIR is, else as link module\n"
      "               descriptions), or of KIND's registered folder only;\n"
      "               each used or left out with the reason. Exit 0 when every file\n"
      "               would be used and none is faulty. The plug-in itself reads only\n"
      "               the link module folder: the others may be missing.\n"
      "--system       the live system: the finder's items (kept or left out), the device\n"
      "               in slot 1 of each chassis with its description and the walk of its\n"
      "               ports over the PCI bridges, and the devices the plug-in reports.\n"
      "               Exit 0 when initialization succeeds and every slot-1 device has a\n"
      "               description.\n"
      "(none)         the registered folders (HKLM, 32-bit view:\n"
      "               %s %s and\n"
      "               %s %s), the\n"
      "               folder check, and --system when the platform's libraries load.\n"
      "--json         one JSON document: every file (path, kind, verdict, type, facts,\n"
      "               findings), findings outside files, the live system, the summary.\n"
      "--quiet        only the findings and the summary line.\n"
      "--warnings-as-errors  warnings count for the exit code.\n"
      "--fix          before the check, repairs what has exactly one sound repair, each\n"
      "               said as a finding \"fixed: ...\": a required section or key of a\n"
      "               link module written in another letter case, a required key one\n"
      "               or two edits from its name (no other as close), blanks around\n"
      "               list items, UTF-16 text (made UTF-8, every character kept); with\n"
      "               --system also a Vendor or Model that differs from the live\n"
      "               device by letter case or outer blanks. Only the repaired lines\n"
      "               change; the original is kept as FILE.bak.\n"
      "--diff         shows what --fix would change, writes nothing.\n"
      "--no-backup    --fix keeps no FILE.bak.\n"
      "--draft FOLDER with --system: for each slot-1 device no description matches,\n"
      "               writes a draft description into FOLDER (its ports, link widths\n"
      "               and traversal maps as the live bridges show them, placeholder\n"
      "               labels); never into the registered folder unless\n"
      "               --into-registered is given (then FOLDER may be left out).\n"
      "--version      this program's version.\n"
      "\n"
      "Every finding is a line FILE:LINE: error|warning|note: message [rule-id].\n"
      "Exit codes: 0 everything valid; 1 a description or the live system is faulty;\n"
      "2 a usage error; 3 a named file or folder does not exist or cannot be read.\n",
      kResourceManagerKey, kResourceManagerValue, kChassisDescriptionKey, kChassisDescriptionValue);
}

bool checkFolderOfKind(tKind kind, const std::string& folder, bool required)
{
   return kind == kKindModule ? checkFolder(folder, required) : checkKindFolder(kind, folder, required);
}

bool endsWithIni(const std::string& path)
{
   return path.size() >= 4 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str() + path.size() - 4, -1,
                                             ".ini", -1) == CSTR_EQUAL;
}

// A file named on the command line that is not there or is no file: exit 3.
bool reportUnreadable(const std::string& path)
{
   const uint32_t attributes = attributesOf(path);
   if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
   tFinding finding;
   finding.file = path;
   finding.rule = attributes == INVALID_FILE_ATTRIBUTES ? kRuleFileMissing : kRuleUnreadable;
   finding.message = attributes == INVALID_FILE_ATTRIBUTES ? "no such file" : "a folder, not a file (--folder checks a folder)";
   tReport::get().add(finding);
   tReport::get().missing();
   return true;
}

// Where the database would never read the file: outside the registered
// folder of its kind, or not named "*.ini".
void warnNotListed(const std::string& path, tKind kind)
{
   tKind folderKind = kKindModule;
   const bool inFolder = kindOfRegisteredFolder(path, folderKind) && folderKind == kind;
   std::string why;
   if (!endsWithIni(path))
      why = "the database lists only \"*.ini\" files: it never reads this one";
   else if (!inFolder)
      why = std::string("the file is not in the registered folder of its kind (") + kindOption(kind) +
            "): the database never reads it there";
   else
      return;
   tFinding finding;
   finding.rule = kRuleNotListed;
   finding.severity = kWarning;
   finding.message = why;
   tReport::get().addToLastFile(finding);
}

// `given` empty: the registered folders (of `kind` only when one is named).
int folderMode(const std::string& given, const tKind* kind)
{
   if (!given.empty())
   {
      if (!folderExists(given))
      {
         tFinding finding;
         finding.file = given;
         finding.rule = kRuleFileMissing;
         finding.message = "no such folder";
         tReport::get().add(finding);
         tReport::get().missing();
         return 3;
      }
      std::string folder = given;
      if (folder.back() != '\\' && folder.back() != '/')
         folder += '\\';
      // Named, or the registered folder's own kind, or link modules.
      tKind folderKind = kKindModule;
      if (kind != nullptr)
         folderKind = *kind;
      else
         kindOfRegisteredFolder(folder + "*.ini", folderKind);
      return checkFolderOfKind(folderKind, folder, true) ? 0 : 1;
   }
   std::string chassis;
   const std::string rm = checkRegisteredFolders(&chassis);
   if (kind != nullptr)
   {
      const std::string folder = kindFolder(*kind, rm, chassis);
      return !folder.empty() && checkFolderOfKind(*kind, folder, true) ? 0 : 1;
   }
   // The link modules first, as the plug-in reads them. The folders below an
   // unusable resource manager folder are not checked, and fail the check (the
   // plug-in cannot start without it); the chassis description folder, which
   // the plug-in never reads, may be unregistered as it may be missing.
   bool good = !rm.empty();
   for (int k = kKindModule; k < kKindCount; ++k)
   {
      const tKind each = static_cast<tKind>(k);
      const std::string folder = kindFolder(each, rm, chassis);
      if (folder.empty() && each == kKindChassis)
         ZQ_SAY("Chassis descriptions\n  not checked: the chassis description folder is not usable (above); a"
                     " request for these descriptions fails (the plug-in itself never asks for them)\n");
      if (folder.empty())
         continue;
      good = checkFolderOfKind(each, folder, each == kKindModule) && good;
   }
   return good ? 0 : 1;
}

int checkFiles(const std::vector<std::string>& files, bool kindGiven, tKind kind)
{
   unsigned valid = 0;
   for (const std::string& file : files)
   {
      if (reportUnreadable(file))
         continue;
      tKind fileKind = kind;
      const bool fromFolder = !kindGiven && kindOfRegisteredFolder(file, fileKind) && fileKind != kKindModule;
      tRepairRun::repairFile(file, fileKind == kKindModule);
      if (fileKind == kKindModule)
      {
         // A PXIe embedded controller's description is a valid one of its folder.
         const tFileUse use = checkDescriptionFile(file).use;
         valid += use == kUsedValid || use == kUsedOtherKind ? 1 : 0;
      }
      else
         valid += checkKindFile(fileKind, file, fromFolder).use == kUsedValid ? 1 : 0;
      warnNotListed(file, fileKind);
   }
   ZQ_SAY("%u files: %u valid, %u invalid\n", static_cast<unsigned>(files.size()), valid,
          static_cast<unsigned>(files.size()) - valid);
   return valid == files.size() ? 0 : 1;
}

int usageError(const char* text)
{
   std::fprintf(stderr, "zqdesccheck: %s (see --help)\n", text);
   return kExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::vector<std::string> files;
   bool folder = false;
   bool system = false;
   bool json = false;
   bool quiet = false;
   bool warningsAsErrors = false;
   std::string folderPath;
   bool kindGiven = false;
   tKind kind = kKindModule;
   bool fix = false, diff = false, backup = true, draft = false, intoRegistered = false;
   std::string draftFolder;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--help" || arg == L"-h" || arg == L"/?")
      {
         printHelp();
         return 0;
      }
      if (arg == L"--version")
      {
         std::printf("%s\n", nZqTools::versionLine("zqdesccheck").c_str());
         std::printf("judges with the plug-in's own units of this release\n");
         return 0;
      }
      if (arg == L"--folder")
      {
         folder = true;
         if (i + 1 < argc && argv[i + 1][0] != L'-')
            folderPath = nZqTools::utf8Of(argv[++i]);
      }
      else if (arg == L"--system")
         system = true;
      else if (arg == L"--fix")
         fix = true;
      else if (arg == L"--diff")
         diff = true;
      else if (arg == L"--no-backup")
         backup = false;
      else if (arg == L"--into-registered")
         intoRegistered = true;
      else if (arg == L"--draft")
      {
         draft = true;
         if (i + 1 < argc && argv[i + 1][0] != L'-')
            draftFolder = nZqTools::utf8Of(argv[++i]);
      }
      else if (arg == L"--json")
         json = true;
      else if (arg == L"--quiet")
         quiet = true;
      else if (arg == L"--warnings-as-errors")
         warningsAsErrors = true;
      else if (arg == L"--kind")
      {
         if (i + 1 >= argc || !kindNamed(nZqTools::utf8Of(argv[i + 1]), kind))
            return usageError("--kind takes module, controller, upstream, pxie-chassis or chassis");
         kindGiven = true;
         ++i;
      }
      else if (arg.size() > 1 && arg[0] == L'-')
      {
         std::fprintf(stderr, "zqdesccheck: unknown option %s (see --help)\n", nZqTools::utf8Of(argv[i]).c_str());
         return kExitUsage;
      }
      else
         files.push_back(nZqTools::utf8Of(argv[i]));
   }
   if (static_cast<int>(folder) + static_cast<int>(system) + static_cast<int>(!files.empty()) > 1)
      return usageError("give files, --folder or --system, one at a time");
   if (kindGiven && !folder && files.empty())
      return usageError("--kind goes with files or --folder");
   if (json && quiet)
      return usageError("--json and --quiet go one at a time");
   if (draft && !system)
      return usageError("--draft goes with --system");
   if (draft && draftFolder.empty() && !intoRegistered)
      return usageError("--draft takes the folder to write into (or --into-registered)");
   if (intoRegistered && !draft)
      return usageError("--into-registered goes with --draft");
   if (!backup && !fix)
      return usageError("--no-backup goes with --fix");
   tRepairRun::configure(fix && !diff, diff, backup);

   tReport& report = tReport::get();
   report.configure(json, quiet, warningsAsErrors);
   if (folder && tRepairRun::active())
   {
      tKind folderKind = kKindModule;
      if (kindGiven)
         folderKind = kind;
      else if (!folderPath.empty())
         kindOfRegisteredFolder(folderPath + "\\*.ini", folderKind);
      if (folderKind == kKindModule)
         tRepairRun::repairFolder(folderPath.empty()
                                     ? nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController)
                                     : (folderPath.back() == '\\' || folderPath.back() == '/' ? folderPath
                                                                                             : folderPath + "\\"));
   }
   if (folder)
   {
      if (folderMode(folderPath, kindGiven ? &kind : nullptr) != 0)
         report.failed();
      return report.finish("folder");
   }
   if (system)
   {
      tRepairRun::repairLive();
      checkRegisteredFolders();
      if (!checkLiveSystem())
         report.failed();
      if (draft && !tDraft::draftAll(draftFolder, intoRegistered))
         report.failed();
      return report.finish("system");
   }
   if (files.empty())
   {
      tRepairRun::repairLive();
      const int folderResult = folderMode(std::string(), nullptr);
      if (folderResult != 0)
         report.failed();
      if (!platformLibrariesPresent())
         ZQ_SAY("The platform's libraries are not present: no live system to check\n");
      else if (!checkLiveSystem())
         report.failed();
      return report.finish("all");
   }
   if (checkFiles(files, kindGiven, kind) != 0)
      report.failed();
   return report.finish("files");
}
