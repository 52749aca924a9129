// Where the hardware description files lie, as the installers registered it.
#pragma once
#include <string>
#include "zqerr/tStatusRecord.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

// Both texts are read from HKEY_LOCAL_MACHINE (32-bit view) on the first call
// that finds them and kept for the life of the process; while a value is
// missing every call reads the registry again. The values are used unchanged
// (callers append names directly, so they are expected to end with "\\").
class cPxiFilePaths
{
public:
   cPxiFilePaths() = delete;

   // "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", value "Path": the resource
   // manager's installation folder. Empty when it cannot be read.
   static const std::string& getResourceManagerPath(tStatusRecord& status);

   // "SOFTWARE\\PXISA\\CurrentVersion", value "ChassisDescriptionFilePath": the
   // folder of the chassis description files. Empty when it cannot be read.
   static const std::string& getChassisDescriptionPath(tStatusRecord& status);
};

}  // namespace nZqKvxManagerPxiPlugin_15_0
