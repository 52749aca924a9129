/*
 * Answers where the description files lie and which of them the database lists, by handing each
 * question to the plug-in's own path and database classes. The caller's status carries the
 * failures, except in folderOfType and listedNames, which use a status of their own.
 */
#include "tools/platform/tPlatformFolders.h"

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/common/tWideText.h"

namespace nZqTools {

using nZqKvxManagerPxiPlugin_15_0::cPxiFilePaths;
using nZqKvxManagerPxiPlugin_15_0::cTorvaDeviceDbManager;

std::string tPlatformFolders::resourceManager(tStatusRecord& status)
{
   return cPxiFilePaths::getResourceManagerPath(status);
}

std::string tPlatformFolders::chassisDescriptions(tStatusRecord& status)
{
   return cPxiFilePaths::getChassisDescriptionPath(status);
}

std::string tPlatformFolders::folderOfType(int32_t type)
{
   bool inChassisFolder = false;
   // Also sets `inChassisFolder`, so it must run before the base folder is chosen.
   const char* below = cTorvaDeviceDbManager::folderBelowResourceManager(type, inChassisFolder);
   tStatusRecord status;
   const std::string base = inChassisFolder ? chassisDescriptions(status) : resourceManager(status);
   // A null `below` means failure only outside the chassis folder, where it would be appended.
   if (status.isFatal() || base.empty() || (!inChassisFolder && below == nullptr))
      return std::string();
   return inChassisFolder ? base : base + below;
}

void tPlatformFolders::listedFiles(const std::string& folder, std::vector<std::string>& files, tStatusRecord& status)
{
   cTorvaDeviceDbManager::listDescriptionFiles(folder, files, status);
}

std::set<std::wstring> tPlatformFolders::listedNames(const std::wstring& folder)
{
   // The database takes its folders in UTF-8.
   const std::string utf8 = utf8Of(folder);
   std::vector<std::string> files;
   tStatusRecord status;
   listedFiles(utf8, files, status);
   std::set<std::wstring> names;
   // Names are cut after the folder's UTF-8 bytes; an entry not starting with exactly those bytes
   // is left out.
   for (const std::string& file : files)
      if (file.compare(0, utf8.size(), utf8) == 0)
         names.insert(wideOf(file.substr(utf8.size())));
   return names;
}

}  // namespace nZqTools
