// zqsyscapture: records what the platform's three libraries and the hardware
// description folders say on this machine, as a system folder that the simulated
// platform replays anywhere (laid out like a sample under systems/).
//
//   zqsyscapture [--out FOLDER] [--name NAME] [--all-files] [--anonymous] [--no-machine-name]
//   zqsyscapture --version | --help
//
// The folder gets system.json (the simulator's system file), "rm" and "chassis"
// (copies of the description files of the two registered folders),
// plugin.json (what the plug-in answered), checker.txt and checker.json (the
// description checker's live verdict) and manifest.json (when, from which machine and
// system, the libraries' paths and versions, the registry values, each copied
// file's size and SHA-256, what was left out, and everything that could not be
// read, with its code).
//
// Reading only: nothing is written to a driver and nothing to the registry. A
// failure on one item is recorded and the capture goes on. The units: the
// three captures of the platform (tPciCapture, tFinderCapture, tQueryCapture),
// what could not be read (tUnread, tFailureRun), the folder copy
// (tFolderCopy), the machine's own record (tMachineRecord) and the texts
// (tCaptureText).
//
// Exit codes: 0 everything was read; 1 the capture is complete but something
// could not be read or replays otherwise (listed in the manifest and on
// standard error); 2 a usage error or the folder cannot be written.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>
#include <cwchar>
#include <string>

#include "pxipaths/PxiRegistryKeys.h"
#include "simulator/common/tSimEntryPoints.h"
#include "simulator/common/tSimSystemWriter.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/common/tToolVersion.h"
#include "tools/zqsyscapture/tAnonymizer.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tFinderCapture.h"
#include "tools/zqsyscapture/tFolderCopy.h"
#include "tools/zqsyscapture/tMachineRecord.h"
#include "tools/zqsyscapture/tPciCapture.h"
#include "tools/zqsyscapture/tQueryCapture.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "zqerr/tStatus.h"

using namespace nZqSysCapture;

namespace {

bool folderIsEmpty(const std::wstring& folder)
{
   WIN32_FIND_DATAW data;
   nZQAPAL000::tUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
   if (!find)
      return true;
   bool empty = true;
   do
      empty = empty && (!std::wcscmp(data.cFileName, L".") || !std::wcscmp(data.cFileName, L".."));
   while (empty && FindNextFileW(find.get(), &data));
   return empty;
}

// Writes the file anew; false when it cannot be written whole and closed.
bool writeText(const std::wstring& path, const std::string& text)
{
   nZQAPAL000::tUniqueFile file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
   if (!file)
      return false;
   DWORD written = 0;
   const bool ok = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                   written == text.size();
   return file.close() && ok;
}

// A platform library that the plug-in's wrapper cannot use: missing, or one
// that loads without entry points of the platform's (each named, so that a
// replay lacks exactly those).
void unusableLibrary(const char* library, const std::vector<const char*>& entries, int32_t code,
                     ordered_json& libraries, nZqSim_1_0::tSimSystem& system, tUnread& unread)
{
   std::vector<std::string> lacks;
   // Loaded as the wrappers load it.
   if (HMODULE module = LoadLibraryExA(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
   {
      libraries[library] = libraryFacts(module);
      for (const char* entry : entries)
         if (!GetProcAddress(module, entry))
            lacks.push_back(entry);
      FreeLibrary(module);
   }
   if (lacks.empty())
   {
      unread.add(std::string("the library ") + library, code);
      system.missing.push_back(library);
      return;
   }
   std::string names;
   for (const std::string& entry : lacks)
      names += (names.empty() ? "" : ", ") + entry;
   libraries[library]["lacking"] = lacks;
   system.lacking[library] = lacks;
   unread.add(std::string("the library ") + library + " (it lacks the entry point" + (lacks.size() > 1 ? "s " : " ") +
                 names + ")",
              code);
}

// The word for a library whose second look differs from its first.
std::string answersOtherwise(const char* library)
{
   return std::string(library) +
          " answers otherwise when asked again (a failure at its first call only, or one that comes and goes): a "
          "replay gives the first answer every time";
}

const char kUsage[] =
   "usage: zqsyscapture [--out FOLDER] [--name NAME] [--all-files] [--anonymous]\n"
   "                    [--no-machine-name]\n"
   "       zqsyscapture --version | --help\n"
   "  --out FOLDER        the folder to write (new or empty; default: NAME, or\n"
   "                      zqsyscapture-<date>-<time> in the current folder)\n"
   "  --name NAME         the capture's name, kept in the manifest (a name, not a path)\n"
   "  --all-files         copy every file of the description folders, not only those\n"
   "                      the platform's listing *.ini takes\n"
   "  --anonymous         no machine name, and the user's profile folder written as\n"
   "                      %USERPROFILE% in every file it writes, in any spelling\n"
   "  --no-machine-name   leave the machine's name out of the manifest\n"
   "  --version           this program's version\n"
   "Each option is given once. Exit code 0: everything was read; 1: the capture is\n"
   "complete but something could not be read or replays otherwise, or the plug-in's\n"
   "or the checker's run failed; 2: a usage error, the folder cannot be written, or a\n"
   "description folder goes deeper than a capture holds.\n";

// What was wrong with the command line, then the usage; exit code 2.
int usage(const std::string& problem)
{
   std::fprintf(stderr, "zqsyscapture: %s\n", problem.c_str());
   std::fputs(kUsage, stderr);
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
      if (arg == L"--help" || arg == L"-h")
      {
         std::fputs(kUsage, stdout);
         return 0;
      }
      if (arg == L"--version")
      {
         std::printf("%s\n", nZqTools::versionLine("zqsyscapture").c_str());
         return 0;
      }
      if ((arg == L"--out" || arg == L"--name") && i + 1 >= argc)
         return usage(nZqTools::utf8Of(arg) + (arg == L"--out" ? " needs a folder" : " needs a name"));
      if (arg == L"--out" && !outGiven)
      {
         out = argv[++i];
         outGiven = true;
         if (out.empty())
            return usage("--out names no folder");
      }
      else if (arg == L"--name" && !nameGiven)
      {
         const std::wstring wide = argv[++i];
         name = nZqTools::utf8Of(wide);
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
      else if (arg == L"--plugin-answer" && argc == 2)
      {
         // The capture's own run of the plug-in, in a process of its own.
         const std::string answer = readableJson(pluginAnswer());
         std::fwrite(answer.data(), 1, answer.size(), stdout);
         return std::fflush(stdout) == 0 ? 0 : 2;
      }
      else if (arg == L"--out" || arg == L"--name")
         return usage(nZqTools::utf8Of(arg) + " given twice: each option is given once");
      else if (arg.size() > 1 && arg[0] == L'-')
         return usage("unknown option " + nZqTools::utf8Of(arg));
      else
         return usage("unexpected argument " + nZqTools::utf8Of(arg) + " (the folder is given with --out)");
   }
   const std::string when = utcNow();
   if (out.empty())
   {
      std::string stamp = when.substr(0, 10) + "-" + when.substr(11, 8);
      for (char& c : stamp)
         if (c == ':')
            c = '-';
      out = name.empty() ? nZqTools::wideOf("zqsyscapture-" + stamp) : nZqTools::wideOf(name);
   }
   while (out.size() > 1 && (out.back() == L'\\' || out.back() == L'/'))
      out.pop_back();
   if (!makeFolder(out) || !folderIsEmpty(out))
   {
      std::fprintf(stderr, "zqsyscapture: \"%s\" must be a new or empty folder that can be written\n",
                   nZqTools::utf8Of(out).c_str());
      return 2;
   }

   // What the machine says, before the capture asks the platform anything. A
   // run that fails (a crash) is no answer and no verdict: it is said.
   tUnread unread;
   std::string failedRun;
   ordered_json plugin = pluginAnswerOfChild(failedRun);
   if (!failedRun.empty())
      unread.add(failedRun, plugin.contains("run") && plugin["run"].is_object()
                               ? static_cast<int32_t>(plugin["run"]["exitCode"].get<uint32_t>())
                               : -1);
   std::string checker = checkerVerdict();
   ordered_json checkerJson = checkerDocument();
   failedRun = checkerFailure(checkerJson);
   if (!failedRun.empty())
      unread.add(failedRun, static_cast<int32_t>(checkerJson.value("exitCode", 0xFFFFFFFFu)));

   // Each library's part of the system is captured twice: a driver that
   // answers otherwise when asked again (a failure at the first call only, or
   // one that comes and goes) cannot be replayed as one answer.
   nZqSim_1_0::tSimSystem system;
   ordered_json libraries = ordered_json::object();
   const auto settle = [&](nZqSim_1_0::tSimSystem& part, const nZqSim_1_0::tSimSystem& again, const char* library,
                         const std::function<bool()>& alike = [] { return true; }) {
      if (nZqSim_1_0::writeSimSystem(part) != nZqSim_1_0::writeSimSystem(again) || !alike())
         unread.notReplayed(answersOtherwise(library));
      system.faults.insert(system.faults.end(), part.faults.begin(), part.faults.end());
      part.faults.clear();
   };

   // The PCI bridge tree.
   {
      tStatus status;
      cPciBrdWrapper_ex pci(kPciLibrary, status);
      libraries[kPciLibrary] = libraryFacts(GetModuleHandleA(kPciLibrary));
      if (status.isFatal())
         unusableLibrary(kPciLibrary, std::vector<const char*>(std::begin(nZqSim_1_0::kPciEntryPoints), std::end(nZqSim_1_0::kPciEntryPoints)),
                         status.code, libraries, system, unread);
      else
      {
         try
         {
            pci.OpenSession(0);
         }
         catch (const zqerr::ExceptionBase& e)
         {
            unread.add("a session of the PCI bridge driver", e.code());
            system.faults.push_back(failingCall("ZqPciBrd_OpenSession", e.code()));
         }
         if (pci.IsSessionOpen())
         {
            nZqSim_1_0::tSimSystem part, second;
            tPciCapture(pci, unread).capture(part);
            tUnread again(true);
            tPciCapture(pci, again).capture(second);
            system.roots = part.roots;
            system.bridges = part.bridges;
            settle(part, second, kPciLibrary);
            pci.CloseSession();
            if (pci.getCloseStatus() < 0)
            {
               unread.add("the closing of the session of the PCI bridge driver", pci.getCloseStatus());
               system.faults.push_back(failingCall("ZqPciBrd_CloseSession", pci.getCloseStatus()));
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
         std::vector<const char*> entries;
         for (unsigned i = 0; zqqpxi::DynamicQPXILibrary::entryPointName(i); ++i)
            entries.push_back(zqqpxi::DynamicQPXILibrary::entryPointName(i));
         unusableLibrary(kQueryLibrary, entries, status.code, libraries, system, unread);
      }
      else
      {
         const auto addresses = bridgeAddresses(system);
         nZqSim_1_0::tSimSystem part, second;
         tQueryCapture(query, unread).capture(part, addresses);
         tUnread again(true);
         tQueryCapture(query, again).capture(second, addresses);
         system.chassis = part.chassis;
         system.devices = part.devices;
         settle(part, second, kQueryLibrary);
      }
   }

   // The finder's items.
   {
      tFinderCapture finder(unread);
      ordered_json facts;
      const bool loaded = finder.load(facts);
      libraries[kFinderLibrary] = facts;
      if (loaded)
      {
         nZqSim_1_0::tSimSystem part, again;
         finder.capture(part);
         tUnread quiet(true);
         tFinderCapture second(quiet);
         ordered_json ignored;
         second.load(ignored);
         second.capture(again);
         system.finderItems = part.finderItems;
         settle(part, again, kFinderLibrary, [&] { return finder.keptAsListed() && second.keptAsListed(); });
      }
      else
         unusableLibrary(kFinderLibrary,
                         std::vector<const char*>(std::begin(nZqSim_1_0::kFinderEntryPoints), std::end(nZqSim_1_0::kFinderEntryPoints)),
                         finder.openedCode(), libraries, system, unread);
   }

   // The description folders, as the plug-in finds them.
   ordered_json registry = ordered_json::object();
   tCopy copy;
   copy.skip = fullPath(out);
   copy.allFiles = allFiles;
   {
      tStatusRecord status;
      const std::string rm = cPxiFilePaths::getResourceManagerPath(status);
      registry[kResourceManagerValue] = captureFolder(rm, status, kResourceManagerKey, kResourceManagerValue, out + L"\\rm", copy, unread);
   }
   {
      tStatusRecord status;
      const std::string chassis = cPxiFilePaths::getChassisDescriptionPath(status);
      registry[kChassisDescriptionValue] =
         captureFolder(chassis, status, kChassisDescriptionKey, kChassisDescriptionValue, out + L"\\chassis", copy, unread);
   }

   ordered_json manifest = ordered_json::object();
   manifest["capturedBy"] = nZqTools::versionLine("zqsyscapture");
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

   ordered_json systemJson = nZqSim_1_0::simSystemJson(system);
   if (anonymous)
   {
      // Every file the capture writes but the copies, which stay byte for byte.
      const tAnonymizer anonymizer;
      for (ordered_json* document : {&systemJson, &manifest, &plugin, &checkerJson})
         anonymizer.apply(*document);
      checker = anonymizer.apply(checker);
   }
   // How a replay writes the registry values: one line per view that holds
   // one, "KEY<tab>VALUE<tab>VIEW<tab>TYPE<tab>TEXT", {capture} standing for the
   // capture's folder wherever it lies then.
   std::string registryLines =
      "# The registry values as the machine holds them, for a replay (systems/activate.sh):\n"
      "# key, value, view, type, text; {capture} is this folder.\n";
   for (const auto& [key, valueName] :
        {std::pair<const char*, const char*>{kResourceManagerKey, kResourceManagerValue},
         {kChassisDescriptionKey, kChassisDescriptionValue}})
      for (const ordered_json& line : manifest["registry"][valueName]["replay"])
         registryLines += std::string("HKLM\\") + key + "\t" + valueName + "\t" + line["view"].get<std::string>() + "\t" +
                          line["type"].get<std::string>() + "\t" + line["text"].get<std::string>() + "\n";
   if (anonymous)
      registryLines = tAnonymizer().apply(registryLines);
   const bool written = writeText(out + L"\\system.json", readableJson(systemJson)) &&
                        writeText(out + L"\\registry.txt", registryLines) &&
                        writeText(out + L"\\manifest.json", readableJson(manifest)) &&
                        writeText(out + L"\\plugin.json", readableJson(plugin)) &&
                        writeText(out + L"\\checker.txt", checker) &&
                        writeText(out + L"\\checker.json", readableJson(checkerJson));
   if (!written)
   {
      std::fprintf(stderr, "zqsyscapture: cannot write into \"%s\"\n", nZqTools::utf8Of(out).c_str());
      return 2;
   }
   if (!copy.tooDeep.empty())
   {
      for (const std::string& why : copy.tooDeep)
         std::fprintf(stderr, "zqsyscapture: %s\n", why.c_str());
      std::printf("Failed capture in %s: a description folder goes deeper than a capture holds\n", nZqTools::utf8Of(out).c_str());
      return 2;
   }
   std::printf("%s capture in %s\n", unread.empty() ? "Complete" : "Partial", nZqTools::utf8Of(out).c_str());
   return unread.empty() ? 0 : 1;
}
