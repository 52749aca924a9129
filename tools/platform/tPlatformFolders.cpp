#include "tools/platform/tPlatformFolders.h"

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxipaths/cPxiFilePaths.h"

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
   const char* below = cTorvaDeviceDbManager::folderBelowResourceManager(type, inChassisFolder);
   tStatusRecord status;
   const std::string base = inChassisFolder ? chassisDescriptions(status) : resourceManager(status);
   if (status.isFatal() || base.empty() || (!inChassisFolder && below == nullptr))
      return std::string();
   return inChassisFolder ? base : base + below;
}

void tPlatformFolders::listedFiles(const std::string& folder, std::vector<std::string>& files, tStatusRecord& status)
{
   cTorvaDeviceDbManager::listDescriptionFiles(folder, files, status);
}

}  // namespace nZqTools
