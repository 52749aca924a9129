// zqdesccheck: judges link module descriptions, and a live system, the way the
// plug-in reads them, with the plug-in's own code.
//
//   zqdesccheck FILE...        each file as the database opens it
//   zqdesccheck --folder [DIR] every "*.ini" file of the link module folder
//   zqdesccheck --system       the live system: slot-1 devices, walks, devices
//   zqdesccheck                the registered folder, then the live system
//                              when the platform's libraries are present
//
// Exit codes: 0 every file would be used and no layout is faulty (and, for the
// live system, initialization succeeds and every slot-1 device is described);
// 1 otherwise; 2 a usage error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pxidrivertools/StringUtil.h"
#include "tools/zqdesccheck/tDescriptionCheck.h"
#include "tools/zqdesccheck/tFolderCheck.h"
#include "tools/zqdesccheck/tLiveCheck.h"

using namespace nZqDescCheck;

namespace {

const char* const kLinkModuleFolder = "PXIe System Modules\\";

std::string utf8(const wchar_t* text)
{
   std::string out;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toUtf8(text, out, status);
   return out;
}

void printHelp()
{
   std::printf(
      "Usage: zqdesccheck [FILE... | --folder [DIR] | --system]\n"
      "\n"
      "FILE...        opens each file as a link module (PXIe remote controller)\n"
      "               description, as the plug-in's database does, and says whether it\n"
      "               is used, why it is refused (file, section and key, the value as\n"
      "               written, what is expected) and what discovery makes of its port\n"
      "               layout. Exit 0 when every file is a valid link module description.\n"
      "--folder [DIR] every *.ini file of DIR (default: the registered resource manager\n"
      "               folder's \"PXIe System Modules\"), each used or left out with the\n"
      "               reason. Exit 0 when every file would be used and none is faulty.\n"
      "--system       the live system: the finder's items (kept or left out), the device\n"
      "               in slot 1 of each chassis with its description and the walk of its\n"
      "               ports over the PCI bridges, and the devices the plug-in reports.\n"
      "               Exit 0 when initialization succeeds and every slot-1 device has a\n"
      "               description.\n"
      "(none)         the registered folders (HKLM, 32-bit view:\n"
      "               SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion Path and\n"
      "               SOFTWARE\\PXISA\\CurrentVersion ChassisDescriptionFilePath), the\n"
      "               folder check, and --system when the platform's libraries load.\n"
      "\n"
      "Exit code 2: a usage error.\n");
}

int folderMode(const std::string& given)
{
   std::string folder = given;
   if (folder.empty())
   {
      const std::string rm = checkRegisteredFolders();
      if (rm.empty())
         return 1;
      folder = rm + kLinkModuleFolder;
   }
   else if (folder.back() != '\\' && folder.back() != '/')
      folder += '\\';
   return checkFolder(folder) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
   std::vector<std::string> files;
   bool folder = false;
   bool system = false;
   std::string folderPath;
   for (int i = 1; i < argc; ++i)
   {
      const std::wstring arg = argv[i];
      if (arg == L"--help" || arg == L"-h" || arg == L"/?")
      {
         printHelp();
         return 0;
      }
      if (arg == L"--folder")
      {
         folder = true;
         if (i + 1 < argc && argv[i + 1][0] != L'-')
            folderPath = utf8(argv[++i]);
      }
      else if (arg == L"--system")
         system = true;
      else if (arg.size() > 1 && arg[0] == L'-')
      {
         std::fprintf(stderr, "zqdesccheck: unknown option %s (see --help)\n", utf8(argv[i]).c_str());
         return 2;
      }
      else
         files.push_back(utf8(argv[i]));
   }
   if (static_cast<int>(folder) + static_cast<int>(system) + static_cast<int>(!files.empty()) > 1)
   {
      std::fprintf(stderr, "zqdesccheck: give files, --folder or --system, one at a time (see --help)\n");
      return 2;
   }

   if (folder)
      return folderMode(folderPath);
   if (system)
   {
      checkRegisteredFolders();
      return checkLiveSystem() ? 0 : 1;
   }
   if (files.empty())
   {
      const int folderResult = folderMode(std::string());
      if (!platformLibrariesPresent())
      {
         std::printf("The platform's libraries are not present: no live system to check\n");
         return folderResult;
      }
      const bool live = checkLiveSystem();
      return folderResult == 0 && live ? 0 : 1;
   }

   unsigned valid = 0;
   for (const std::string& file : files)
      valid += checkDescriptionFile(file).use == kUsedLinkModule ? 1 : 0;
   std::printf("%u files: %u valid, %u invalid\n", static_cast<unsigned>(files.size()), valid,
               static_cast<unsigned>(files.size()) - valid);
   return valid == files.size() ? 0 : 1;
}
